#pragma once

#define ITEM_BLOCK {

// Names of lower layers may be declared; text about higher ones is no code:
// namespace orvelin::app { class Runner; }
namespace orvelin::shell {
class Window;
}

namespace orvelin::menus {
namespace {
const char* kText = "namespace orvelin::app { class Runner; }";
}
class Item;
}  // namespace orvelin::menus
