/*
 * Builds a complete menu bar from predefined items, and finds the Window and Help submenus in a
 * given bar. The build makes the items first, gathers them into submenus through submenu_with, and
 * appends those to the bar at the end. The first append that fails ends the build and its error is
 * returned in place of a bar. The lookup uses the same two ids that the build gives its own
 * submenus.
 */
#include "shell/default_menu.h"

#include <initializer_list>
#include <vector>

namespace orvelin::shell {

namespace {

// Keeps the order of the vector; an empty one gives a submenu without entries, as Help has.
Result<std::shared_ptr<Submenu>> submenu_with(SubmenuOptions options,
                                              std::vector<MenuObjectPtr> items) {
    auto submenu = Submenu::create(std::move(options));
    for (auto& item : items) {
        if (auto appended = submenu->append(std::move(item)); !appended) return appended.error();
    }
    return submenu;
}

}  // namespace

Result<std::shared_ptr<Menu>> build_default_menu(const DefaultMenuInfo& info) {
    const std::string_view app = info.app_name;
    auto predefined = [&](PredefinedKind kind) -> MenuObjectPtr {
        return PredefinedMenuItem::create(kind, std::nullopt, app);
    };
    using K = PredefinedKind;

    // Every item is made before the submenu that holds it, and the submenus in
    // this order, so that generated ids come out the same on every build.
    MenuObjectPtr minimize = predefined(K::Minimize);
    MenuObjectPtr zoom = predefined(K::Maximize);
    MenuObjectPtr window_separator = predefined(K::Separator);
    MenuObjectPtr window_close = predefined(K::CloseWindow);
    ORVELIN_TRY(auto window_menu, submenu_with({.id = std::string(kWindowMenuId), .text = "Window"},
                                               {minimize, zoom, window_separator, window_close}));

    ORVELIN_TRY(auto help_menu, submenu_with({.id = std::string(kHelpMenuId), .text = "Help"}, {}));

    AboutMetadata about;
    about.name = info.package_name;
    about.version = info.version;
    if (info.copyright) about.copyright = *info.copyright;
    if (info.publisher) about.authors = std::vector<std::string>{*info.publisher};

    std::vector<MenuObjectPtr> app_items;
    // About takes metadata, which the predefined helper does not pass on, so it is created
    // directly.
    app_items.push_back(PredefinedMenuItem::create(K::About, std::nullopt, app, about));
    for (K kind :
         {K::Separator, K::Services, K::Separator, K::Hide, K::HideOthers, K::Separator, K::Quit})
        app_items.push_back(predefined(kind));
    ORVELIN_TRY(auto app_menu, submenu_with({.text = info.package_name}, std::move(app_items)));

    // The item is created while the arguments are evaluated, hence before submenu_with makes the
    // submenu; the order of ids relies on this.
    ORVELIN_TRY(auto file_menu, submenu_with({.text = "File"}, {predefined(K::CloseWindow)}));

    std::vector<MenuObjectPtr> edit_items;
    for (K kind : {K::Undo, K::Redo, K::Separator, K::Cut, K::Copy, K::Paste, K::SelectAll})
        edit_items.push_back(predefined(kind));
    ORVELIN_TRY(auto edit_menu, submenu_with({.text = "Edit"}, std::move(edit_items)));

    ORVELIN_TRY(auto view_menu, submenu_with({.text = "View"}, {predefined(K::Fullscreen)}));

    auto menu_bar = Menu::create();
    // The order on the bar is not the order of creation: Window and Help were made first but stand
    // last.
    for (auto& submenu : {app_menu, file_menu, edit_menu, view_menu, window_menu, help_menu}) {
        if (auto appended = menu_bar->append(submenu); !appended) return appended.error();
    }
    return menu_bar;
}

AppMenuRegistrations find_app_menu_registrations(const MenuContainer& menu_bar) {
    auto submenu_by_id = [&](std::string_view id) -> std::shared_ptr<Submenu> {
        auto entry = menu_bar.find_child(id);
        // static_pointer_cast checks nothing itself, so the kind has to be tested before it.
        if (!entry || entry->kind() != MenuKind::Submenu) return nullptr;
        return std::static_pointer_cast<Submenu>(entry);
    };
    return AppMenuRegistrations{submenu_by_id(kWindowMenuId), submenu_by_id(kHelpMenuId)};
}

}  // namespace orvelin::shell
