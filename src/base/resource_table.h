#pragma once

// A table of native objects that the page names by a random u32 id. There is
// one table per web view, one per window and one for the application. Each
// table has its own lock, held only for one lookup, add or removal.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "base/result.h"

namespace orvelin {

// Anything the page can hold by id. Closing releases the table's reference.
class Resource {
public:
    virtual ~Resource() = default;
    virtual void close() {}
};

using ResourceId = uint32_t;

std::string invalid_resource_text(ResourceId id);  // "The resource id {} is invalid."

class ResourceTable {
public:
    // Source of random ids; tests inject a deterministic one.
    using IdSource = std::function<Result<uint32_t>()>;

    ResourceTable();
    explicit ResourceTable(IdSource ids);

    // Adds under a fresh random id that names no entry of this table.
    Result<ResourceId> add(std::shared_ptr<Resource> resource);

    std::shared_ptr<Resource> get(ResourceId id) const;

    // Typed lookup: an absent id or a resource of another type gives the invalid-id error.
    template <typename T>
    Result<std::shared_ptr<T>> get_as(ResourceId id) const {
        auto typed = std::dynamic_pointer_cast<T>(get(id));
        if (!typed) return make_error(invalid_resource_text(id));
        return typed;
    }

    // Removes and closes; the invalid-id error when absent.
    Result<void> close(ResourceId id);

    // Clean-up before exit: closes every entry.
    void clear();
    size_t size() const;

private:
    IdSource m_ids;
    mutable std::mutex m_mutex;
    std::unordered_map<ResourceId, std::shared_ptr<Resource>> m_entries;
};

}  // namespace orvelin
