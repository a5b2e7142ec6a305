#pragma once

#include "shell/model.h"
