/*
 * Checks that icon names and enum values map to each other one to one and that other spellings are
 * refused.
 */
#include "shell/native_icons.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace orvelin::shell {
namespace {

TEST(NativeIcons, FiftySixNamesReadBack) {
    EXPECT_EQ(kNativeIconCount, 56u);
    std::set<std::string_view> names;
    for (size_t i = 0; i < kNativeIconCount; ++i) {
        auto icon = static_cast<NativeIcon>(i);
        auto name = native_icon_name(icon);
        // insert reports false for a name already seen, so two icons sharing a name fail here.
        EXPECT_TRUE(names.insert(name).second) << name;
        EXPECT_EQ(native_icon_from_name(name), icon) << name;
    }
}

TEST(NativeIcons, OnlyExactPageNamesAreAccepted) {
    for (const char* name : {"", "add", "ADD", " Add", "Add ", "Trash", "NSAdd", "GoBack"})
        EXPECT_EQ(native_icon_from_name(name), std::nullopt) << '"' << name << '"';
}

}  // namespace
}  // namespace orvelin::shell
