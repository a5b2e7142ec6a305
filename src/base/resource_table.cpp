/*
 * Keeps shared objects in a mutex-guarded map under random ids. Removal takes entries out under
 * the lock and closes them after releasing it, so a resource's close may call back into the same
 * table without deadlock.
 */
#include "base/resource_table.h"

#include <vector>

#include "base/entropy.h"

namespace orvelin {

std::string invalid_resource_text(ResourceId id) {
    return "The resource id " + std::to_string(id) + " is invalid.";
}

ResourceTable::ResourceTable() : ResourceTable(random_u32) {}

ResourceTable::ResourceTable(IdSource ids) : m_ids(std::move(ids)) {}

// `resource` must not be null, since closing calls through the stored pointer.
Result<ResourceId> ResourceTable::add(std::shared_ptr<Resource> resource) {
    std::lock_guard lock(m_mutex);
    for (;;) {
        auto id = m_ids();
        if (!id) return id.error();
        // With 7 in use, a source yielding 7 then 9 stores under 9.
        if (m_entries.contains(*id)) continue;
        m_entries.emplace(*id, std::move(resource));
        return *id;
    }
}

std::shared_ptr<Resource> ResourceTable::get(ResourceId id) const {
    std::lock_guard lock(m_mutex);
    auto it = m_entries.find(id);
    // The caller gets its own reference, so the object survives a concurrent close of its entry.
    return it == m_entries.end() ? nullptr : it->second;
}

Result<void> ResourceTable::close(ResourceId id) {
    std::shared_ptr<Resource> removed;
    {
        std::lock_guard lock(m_mutex);
        auto it = m_entries.find(id);
        if (it == m_entries.end()) return make_error(invalid_resource_text(id));
        removed = std::move(it->second);
        m_entries.erase(it);
    }
    // Closed outside the lock: a resource's close may touch other tables.
    removed->close();
    return {};
}

void ResourceTable::clear() {
    std::unordered_map<ResourceId, std::shared_ptr<Resource>> entries;
    {
        std::lock_guard lock(m_mutex);
        // The loop below walks a private map, so a close that changes this table cannot disturb
        // it.
        entries.swap(m_entries);
    }
    for (auto& [id, resource] : entries) resource->close();
}

size_t ResourceTable::size() const {
    std::lock_guard lock(m_mutex);
    return m_entries.size();
}

}  // namespace orvelin
