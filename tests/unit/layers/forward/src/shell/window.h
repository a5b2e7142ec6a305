#pragma once

// Declarations that hide an upward dependency: no #include names it.
namespace orvelin::menus {
class Host;
enum class Kind;
}  // namespace orvelin::menus

namespace orvelin {
namespace app {
struct Runner;
}
}  // namespace orvelin

namespace orvelin::shell {
class Window {
    void show() {}
};
}  // namespace orvelin::shell
