#pragma once

#include "menus/item.h"
