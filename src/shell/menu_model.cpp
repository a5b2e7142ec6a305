/*
 * Keeps menus as a graph of shared objects and tells registered handlers what changed in them. A
 * setter or a child list edit updates the object first and then calls notify, so handlers read the
 * new state. Factories draw an id and fill the new object through the same setters, which is
 * silent because no handler is registered yet. Insertion refuses whatever would close a cycle, and
 * code that walks the children may rely on that. The id counter is atomic; the objects and their
 * handler lists have no lock.
 */
#include "shell/menu_model.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <unordered_set>

namespace orvelin::shell {

namespace {

// Indexed by the numeric value of MenuKind in both directions, so the order must be that of the
// enumerators, and a new kind needs its name at the matching place.
constexpr std::array<std::string_view, 6> kKindNames = {"Menu",    "MenuItem", "Predefined",
                                                        "Submenu", "Check",    "Icon"};

// A local static is built on first use, so an object created while other globals are still being
// initialized also gets a valid id.
std::atomic<uint64_t>& menu_id_counter() {
    static std::atomic<uint64_t> counter{1};
    return counter;
}

// Generated ids are unique across threads, but nothing orders them beyond that.
std::string next_generated_id() {
    return std::to_string(menu_id_counter().fetch_add(1, std::memory_order_relaxed));
}

// Menus and submenus draw one more number for their native counterpart's own
// bookkeeping, whether or not they were given an id; it keeps generated ids
// from being consecutive, so a page cannot predict them.
void advance_for_container() { menu_id_counter().fetch_add(1, std::memory_order_relaxed); }

// A given id is kept as it is, even an empty one, and is not compared with the ids in use. When
// one is given, no number is drawn here.
std::string given_or_generated(std::optional<std::string> id) {
    return id ? std::move(*id) : next_generated_id();
}

// `from` must not be empty, since an empty match is found everywhere and the loop would not end.
// The search resumes after the inserted text, so a replacement that contains `from` is not
// replaced again.
void replace_all(std::string& text, std::string_view from, std::string_view to) {
    size_t at = 0;
    while ((at = text.find(from, at)) != std::string::npos) {
        text.replace(at, from.size(), to);
        at += to.size();
    }
}

}  // namespace

std::string_view menu_kind_name(MenuKind kind) { return kKindNames[static_cast<size_t>(kind)]; }

std::optional<MenuKind> menu_kind_from_name(std::string_view name) {
    for (size_t i = 0; i < kKindNames.size(); ++i)
        if (kKindNames[i] == name) return static_cast<MenuKind>(i);
    // The match is exact, including case: "Submenu" is found, "submenu" gives nothing.
    return std::nullopt;
}

// A doubled ampersand stands for a literal one, so it is parked under a placeholder while the
// single markers are erased. "&Save && Quit" becomes "&Save [~~] Quit", then "Save [~~] Quit",
// then "Save & Quit".
std::string strip_mnemonics(std::string_view text) {
    std::string out(text);
    replace_all(out, "&&", "[~~]");
    std::erase(out, '&');
    replace_all(out, "[~~]", "&");
    return out;
}

// ---- MenuObject ----

MenuObject::MenuObject(MenuKind kind, std::string id) : m_kind(kind), m_id(std::move(id)) {}

void MenuObject::set_text(std::string_view text) {
    std::string shown = strip_mnemonics(text);
    // The comparison is made after stripping, so setting "&Open" over "Open" reports nothing.
    if (shown == m_text) return;
    m_text = std::move(shown);
    notify(MenuChange::Text);
}

void MenuObject::set_enabled(bool enabled) {
    if (enabled == m_enabled) return;
    m_enabled = enabled;
    notify(MenuChange::Enabled);
}

void MenuObject::set_checked(bool checked) {
    // Returning on an equal value also ends feedback: a handler that writes the state it was just
    // told about does not start another round.
    if (checked == m_checked) return;
    m_checked = checked;
    notify(MenuChange::Checked);
}

void MenuObject::set_accelerator(std::optional<Accelerator> accelerator) {
    if (accelerator == m_accelerator) return;
    m_accelerator = accelerator;
    notify(MenuChange::Accelerator);
}

void MenuObject::set_icon(std::optional<MenuIcon> icon) {
    // Images are not compared: an equal image given again still re-renders.
    m_icon = std::move(icon);
    // With no equality check before it, a handler that sets an icon in answer to this change would
    // recurse without end.
    notify(MenuChange::Icon);
}

uint64_t MenuObject::add_change_handler(ChangeHandler handler) {
    // Ids count up and are not reused, so a late removal with an old id cannot hit a handler added
    // since.
    uint64_t handler_id = m_next_handler_id++;
    m_handlers.emplace_back(handler_id, std::move(handler));
    return handler_id;
}

void MenuObject::remove_change_handler(uint64_t handler_id) {
    std::erase_if(m_handlers, [&](const auto& h) { return h.first == handler_id; });
}

void MenuObject::notify(MenuChange change) {
    if (m_handlers.empty()) return;
    // A handler may add or remove handlers (its own included): run over a
    // copy, and skip the ones removed meanwhile.
    auto handlers = m_handlers;
    // A handler added during the run is not in the copy and first hears of the next change. The
    // copy also keeps a callable alive while it removes itself. m_handlers is read again before
    // each call, so the object must stay alive until the loop ends.
    for (auto& entry : handlers) {
        const uint64_t id = entry.first;
        bool still_there = std::any_of(m_handlers.begin(), m_handlers.end(),
                                       [id](const auto& h) { return h.first == id; });
        if (still_there) entry.second(*this, change);
    }
}

// ---- MenuContainer ----

Result<void> MenuContainer::check_child(const MenuObjectPtr& child) const {
    if (!child) return make_error("menu error: no menu item was given");
    if (child->kind() == MenuKind::Menu)
        return make_error("menu error: A `Menu` cannot be a child of a `Menu` or `Submenu`");
    // A container inside itself would make rendering recurse without end and
    // keep the objects alive through their own references.
    if (child.get() == this)
        return make_error("menu error: A `Submenu` cannot be placed inside itself");
    // Catches indirect nesting: with A already somewhere inside B, putting B into A is refused
    // because B contains A. The same child twice in one container is allowed.
    if (child->is_container() && static_cast<const MenuContainer&>(*child).contains(*this))
        return make_error("menu error: A `Submenu` cannot be placed inside itself");
    return {};
}

Result<void> MenuContainer::append(MenuObjectPtr child) {
    return insert(std::move(child), m_children.size());
}

Result<void> MenuContainer::prepend(MenuObjectPtr child) { return insert(std::move(child), 0); }

Result<void> MenuContainer::insert(MenuObjectPtr child, size_t position) {
    // A position equal to the size is valid and means the end: with 3 items, 3 appends and 4
    // fails. Both checks come before the edit, so a failure changes nothing and notifies nobody.
    if (position > m_children.size())
        return make_error("menu error: Cannot insert at position " + std::to_string(position) +
                          ": this `Menu` or `Submenu` has " + std::to_string(m_children.size()) +
                          " items");
    if (auto checked = check_child(child); !checked) return checked;
    m_children.insert(m_children.begin() + static_cast<std::ptrdiff_t>(position), std::move(child));
    notify(MenuChange::Children);
    return {};
}

// Matches the object itself, not its id. If it was inserted more than once, the first occurrence
// goes and the others stay.
Result<void> MenuContainer::remove(const MenuObject& child) {
    auto it = std::find_if(m_children.begin(), m_children.end(),
                           [&](const MenuObjectPtr& c) { return c.get() == &child; });
    if (it == m_children.end()) return make_error(std::string(kNotAChildText));
    // Keep the child alive until the handlers have run: they may look at it.
    MenuObjectPtr removed = std::move(*it);
    m_children.erase(it);
    notify(MenuChange::Children);
    return {};
}

MenuObjectPtr MenuContainer::remove_at(size_t position) {
    if (position >= m_children.size()) return nullptr;
    MenuObjectPtr removed = std::move(m_children[position]);
    // The move left a null in this slot; it has to be erased before the handlers run, because code
    // that walks the children dereferences them unchecked.
    m_children.erase(m_children.begin() + static_cast<std::ptrdiff_t>(position));
    notify(MenuChange::Children);
    return removed;
}

// Looks at direct children, not inside submenus; with duplicate ids the first in order wins.
MenuObjectPtr MenuContainer::find_child(std::string_view id) const {
    for (const auto& child : m_children)
        if (child->id() == id) return child;
    return nullptr;
}

// Searches at any depth by identity. The container itself does not count as its own content, which
// is why check_child tests that case separately.
bool MenuContainer::contains(const MenuObject& object) const {
    // One item may sit in many submenus, so the tree is a graph: remember
    // what was visited to keep the walk linear.
    std::unordered_set<const MenuContainer*> visited;
    std::vector<const MenuContainer*> pending{this};
    while (!pending.empty()) {
        const MenuContainer* container = pending.back();
        pending.pop_back();
        if (!visited.insert(container).second) continue;
        for (const auto& child : container->m_children) {
            if (child.get() == &object) return true;
            if (child->is_container())
                pending.push_back(static_cast<const MenuContainer*>(child.get()));
        }
    }
    return false;
}

// ---- Factories ----

std::shared_ptr<Menu> Menu::create(std::optional<std::string> id) {
    std::string menu_id = given_or_generated(std::move(id));
    // Runs after the id is drawn: if the counter stands at 1, a menu without an id becomes "1" and
    // the next generated id is "3".
    advance_for_container();
    return std::shared_ptr<Menu>(new Menu(MenuKind::Menu, std::move(menu_id)));
}

std::shared_ptr<Submenu> Submenu::create(SubmenuOptions options) {
    std::string menu_id = given_or_generated(std::move(options.id));
    advance_for_container();
    std::shared_ptr<Submenu> submenu(new Submenu(MenuKind::Submenu, std::move(menu_id)));
    submenu->set_text(options.text);
    submenu->set_enabled(options.enabled);
    if (options.icon) submenu->set_icon(std::move(options.icon));
    return submenu;
}

std::shared_ptr<MenuItem> MenuItem::create(MenuItemOptions options) {
    std::shared_ptr<MenuItem> item(
        new MenuItem(MenuKind::MenuItem, given_or_generated(std::move(options.id))));
    item->set_text(options.text);
    item->set_enabled(options.enabled);
    item->set_accelerator(options.accelerator);
    return item;
}

std::shared_ptr<CheckMenuItem> CheckMenuItem::create(CheckMenuItemOptions options) {
    std::shared_ptr<CheckMenuItem> item(
        new CheckMenuItem(MenuKind::Check, given_or_generated(std::move(options.id))));
    item->set_text(options.text);
    item->set_enabled(options.enabled);
    item->set_checked(options.checked);
    item->set_accelerator(options.accelerator);
    return item;
}

std::shared_ptr<IconMenuItem> IconMenuItem::create(IconMenuItemOptions options) {
    std::shared_ptr<IconMenuItem> item(
        new IconMenuItem(MenuKind::Icon, given_or_generated(std::move(options.id))));
    item->set_text(options.text);
    item->set_enabled(options.enabled);
    item->set_accelerator(options.accelerator);
    if (options.icon) item->set_icon(std::move(options.icon));
    return item;
}

PredefinedMenuItem::PredefinedMenuItem(std::string id, PredefinedKind kind,
                                       std::optional<AboutMetadata> about)
    : MenuObject(MenuKind::Predefined, std::move(id)),
      m_predefined_kind(kind),
      m_about(std::move(about)) {}

std::shared_ptr<PredefinedMenuItem> PredefinedMenuItem::create(PredefinedKind kind,
                                                               std::optional<std::string_view> text,
                                                               std::string_view app_name,
                                                               std::optional<AboutMetadata> about) {
    // Metadata given with another kind is dropped silently, not reported as an error.
    if (kind != PredefinedKind::About) about.reset();
    std::shared_ptr<PredefinedMenuItem> item(
        new PredefinedMenuItem(next_generated_id(), kind, std::move(about)));
    if (text)
        item->set_text(*text);
    else
        item->set_text(predefined_default_label(kind, app_name));
    item->set_accelerator(predefined_accelerator(kind));
    return item;
}

// For a predefined item the accelerator is looked up by kind for the platform asked about, so one
// stored with set_accelerator has no effect on the result. Other items use the stored one, passed
// through platform_accelerator, or nothing when none is set.
std::optional<Accelerator> shown_accelerator(const MenuObject& object,
                                                    MenuPlatform platform) {
    if (object.kind() == MenuKind::Predefined)
        return predefined_accelerator(
            static_cast<const PredefinedMenuItem&>(object).predefined_kind(), platform);
    if (!object.accelerator()) return std::nullopt;
    return platform_accelerator(*object.accelerator(), platform);
}

}  // namespace orvelin::shell
