#pragma once

// A back end may name what lies below it.
namespace orvelin::menus {
class Item;
}
