/*
 * Holds shared interface objects in insertion order; Item and Remove turn the 1-based key into a
 * vector index through Position, which throws for 0, negative or past-Count keys.
 */
#include "c_interfaces.h"

#include <stdexcept>
#include <string>

CInterfaces::Object CInterfaces::Add(Object& objInterface) {
    // The collection and the returned pointer share ownership; the caller's pointer is left null.
    Object added = std::move(objInterface);
    objInterface.reset();
    m_items.push_back(added);
    return added;
}

CInterfaces::Object CInterfaces::Item(long long vntIndexKey) const {
    return m_items[Position(vntIndexKey)];
}

void CInterfaces::Remove(long long vntIndexKey) {
    m_items.erase(m_items.begin() + static_cast<std::ptrdiff_t>(Position(vntIndexKey)));
}

std::size_t CInterfaces::Position(long long vntIndexKey) const {
    if (vntIndexKey < 1 || vntIndexKey > Count())
        throw std::out_of_range("interface " + std::to_string(vntIndexKey) + " is not in the collection of " +
                                std::to_string(Count()));
    return static_cast<std::size_t>(vntIndexKey - 1);
}
