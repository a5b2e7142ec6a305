/*
 * Builds the "app" command group, whose handlers return values fixed when the group is made,
 * except the bundle type, which is looked up on each call.
 */
#include "bridge/groups/app_group.h"

#include "bridge/groups/bundle_type.h"

namespace orvelin::bridge {

std::unique_ptr<CommandGroup> make_app_group(AppInfo info) {
    auto group = std::make_unique<CommandGroup>("app");
    // Each handler owns its value and returns a copy, so it can answer repeatedly after info is
    // gone.
    auto answer = [](OrderedJson value) {
        return [value = std::move(value)](Call&) -> Result<OrderedJson> { return value; };
    };

    group->add_sync("name", answer(info.name));
    group->add_sync("version", answer(info.version));
    group->add_sync("bridge_version", answer(std::string(kBridgeVersion)));
    group->add_sync("identifier", answer(info.identifier));
    // Read from the marker in the program file, which packaging may have patched.
    group->add_sync("bundle_type", [](Call&) -> Result<OrderedJson> {
        return OrderedJson(std::string(current_bundle_type()));
    });
    group->add_sync("supports_multiple_windows", answer(true));
    return group;
}

}  // namespace orvelin::bridge
