#pragma once

// The menu item model: menus, submenus and items as plain objects that the
// page's menu commands build and change, and that a back end renders. Objects
// are shared by reference, because one item may sit in several menus and in
// several resource tables at once; a menu keeps its children alive.
//
// Every object is created, changed and read on the main thread only. The one
// piece of shared state, the counter behind generated ids, is atomic.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "base/resource_table.h"
#include "base/result.h"
#include "shell/accelerator.h"
#include "shell/native_icons.h"
#include "shell/menu_image.h"
#include "shell/predefined.h"

namespace orvelin::shell {

enum class MenuKind { Menu, MenuItem, Predefined, Submenu, Check, Icon };

// The page's names: "Menu", "MenuItem", "Predefined", "Submenu", "Check", "Icon".
std::string_view menu_kind_name(MenuKind kind);
std::optional<MenuKind> menu_kind_from_name(std::string_view name);

// Removes mnemonic markers: "&&" shows as "&", any other "&" is dropped.
// The pair is first parked as "[~~]" and that placeholder is turned into "&"
// at the end, so a text that already holds "[~~]" shows "&" there too.
std::string strip_mnemonics(std::string_view text);

// A named icon of the desktop, or pixels.
using MenuIcon = std::variant<NativeIcon, RgbaImage>;

// What changed on an object, for back ends that re-render.
enum class MenuChange { Text, Enabled, Checked, Accelerator, Icon, Children };

class MenuObject;
using MenuObjectPtr = std::shared_ptr<MenuObject>;

// Common state of every kind. The getters answer for all kinds (a plain item
// has no icon, a menu has an empty text); which kinds a page may change is
// decided by the menu commands, and the typed subclasses expose the setters
// that only some kinds have.
class MenuObject : public Resource {
public:
    using ChangeHandler = std::function<void(MenuObject&, MenuChange)>;

    MenuObject(const MenuObject&) = delete;
    MenuObject& operator=(const MenuObject&) = delete;

    MenuKind kind() const { return m_kind; }
    const std::string& id() const { return m_id; }
    bool is_container() const { return m_kind == MenuKind::Menu || m_kind == MenuKind::Submenu; }

    // The label as shown, mnemonic markers removed.
    const std::string& text() const { return m_text; }
    // Applies the mnemonic rule to the given label.
    void set_text(std::string_view text);

    bool enabled() const { return m_enabled; }
    void set_enabled(bool enabled);

    bool checked() const { return m_checked; }
    const std::optional<Accelerator>& accelerator() const { return m_accelerator; }
    const std::optional<MenuIcon>& icon() const { return m_icon; }

    // Handlers run synchronously after each actual change, in the order they
    // were added. A handler must not own the object it watches (hold a weak
    // reference instead), or the object never goes away.
    uint64_t add_change_handler(ChangeHandler handler);
    void remove_change_handler(uint64_t handler_id);

protected:
    MenuObject(MenuKind kind, std::string id);

    void set_checked(bool checked);
    void set_accelerator(std::optional<Accelerator> accelerator);
    void set_icon(std::optional<MenuIcon> icon);

    void notify(MenuChange change);

private:
    MenuKind m_kind;
    std::string m_id;
    std::string m_text;
    bool m_enabled = true;
    bool m_checked = false;
    std::optional<Accelerator> m_accelerator;
    std::optional<MenuIcon> m_icon;
    std::vector<std::pair<uint64_t, ChangeHandler>> m_handlers;
    uint64_t m_next_handler_id = 1;
};

// The text of the error that removing a non-child gives.
inline constexpr std::string_view kNotAChildText =
    "menu error: This menu item is not a child of this `Menu` or `Submenu`";

// Menu and Submenu: an ordered list of children. A child may be any kind but
// Menu, and the same child may appear in several containers. A container can
// never end up inside itself, directly or through its submenus.
class MenuContainer : public MenuObject {
public:
    const std::vector<MenuObjectPtr>& children() const { return m_children; }

    Result<void> append(MenuObjectPtr child);
    Result<void> prepend(MenuObjectPtr child);
    // position may equal the number of children (that appends); beyond it fails.
    Result<void> insert(MenuObjectPtr child, size_t position);

    // Removes the first occurrence of the child; kNotAChildText when it is not
    // a direct child.
    Result<void> remove(const MenuObject& child);
    // The removed child, or null (and nothing removed) when position is past the end.
    MenuObjectPtr remove_at(size_t position);

    // The first direct child with that id, or null. Children of submenus are not searched.
    MenuObjectPtr find_child(std::string_view id) const;

    // Whether the object is somewhere below this container.
    bool contains(const MenuObject& object) const;

protected:
    MenuContainer(MenuKind kind, std::string id) : MenuObject(kind, std::move(id)) {}

private:
    Result<void> check_child(const MenuObjectPtr& child) const;

    std::vector<MenuObjectPtr> m_children;
};

// A menu bar or a pop-up menu.
class Menu final : public MenuContainer {
public:
    // Without an id, the next generated one.
    static std::shared_ptr<Menu> create(std::optional<std::string> id = std::nullopt);

private:
    using MenuContainer::MenuContainer;
};

struct SubmenuOptions {
    std::optional<std::string> id{};
    std::string text{};  // mnemonic markers are removed
    bool enabled = true;
    std::optional<MenuIcon> icon{};
};

class Submenu final : public MenuContainer {
public:
    static std::shared_ptr<Submenu> create(SubmenuOptions options);

    using MenuObject::set_icon;

private:
    using MenuContainer::MenuContainer;
};

// The items that emit a menu event when chosen (normal, check, icon); they
// share a changeable accelerator.
class ActionMenuItem : public MenuObject {
public:
    using MenuObject::set_accelerator;

protected:
    using MenuObject::MenuObject;
};

struct MenuItemOptions {
    std::optional<std::string> id{};
    std::string text{};
    bool enabled = true;
    std::optional<Accelerator> accelerator{};
};

class MenuItem final : public ActionMenuItem {
public:
    static std::shared_ptr<MenuItem> create(MenuItemOptions options);

private:
    using ActionMenuItem::ActionMenuItem;
};

struct CheckMenuItemOptions {
    std::optional<std::string> id{};
    std::string text{};
    bool enabled = true;
    bool checked = false;
    std::optional<Accelerator> accelerator{};
};

class CheckMenuItem final : public ActionMenuItem {
public:
    static std::shared_ptr<CheckMenuItem> create(CheckMenuItemOptions options);

    using MenuObject::set_checked;

private:
    using ActionMenuItem::ActionMenuItem;
};

struct IconMenuItemOptions {
    std::optional<std::string> id{};
    std::string text{};
    bool enabled = true;
    std::optional<Accelerator> accelerator{};
    std::optional<MenuIcon> icon{};
};

class IconMenuItem final : public ActionMenuItem {
public:
    static std::shared_ptr<IconMenuItem> create(IconMenuItemOptions options);

    using MenuObject::set_icon;

private:
    using ActionMenuItem::ActionMenuItem;
};

// A standard item that performs a system action. It always gets a generated
// id, its accelerator is the one of its kind, and only About carries metadata
// (given for another kind, it is dropped).
class PredefinedMenuItem final : public MenuObject {
public:
    // text replaces the default label of the kind when given; app_name fills
    // the labels of Hide, Quit and About.
    static std::shared_ptr<PredefinedMenuItem> create(
        PredefinedKind kind, std::optional<std::string_view> text, std::string_view app_name,
        std::optional<AboutMetadata> about = std::nullopt);

    PredefinedKind predefined_kind() const { return m_predefined_kind; }
    const std::optional<AboutMetadata>& about_metadata() const { return m_about; }

private:
    PredefinedMenuItem(std::string id, PredefinedKind kind, std::optional<AboutMetadata> about);

    PredefinedKind m_predefined_kind;
    std::optional<AboutMetadata> m_about;
};

// The key equivalent a back end for the given desktop shows for the object:
// a predefined item's desktop form (F11 for Toggle Full Screen on Linux), or
// the object's own accelerator with Command mapped for the desktop.
std::optional<Accelerator> shown_accelerator(const MenuObject& object,
                                                    MenuPlatform platform);

}  // namespace orvelin::shell
