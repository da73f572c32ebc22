#pragma once
// A keyless collection of interfaces, numbered from 1 in the order they were
// added. Objects are shared: one taken out with Item stays valid after the
// collection is dropped or the object is removed.
#include <memory>
#include <vector>

#include "c_interface.h"

class CInterfaces {
public:
    using Object = std::shared_ptr<CInterface>;
    using const_iterator = std::vector<Object>::const_iterator;

    // Appends the object and returns it. The caller's variable is cleared, so
    // that a loop filling rows starts each row from a new object.
    Object Add(Object& objInterface);
    // Position 1 is the first added. Throws std::out_of_range outside 1..Count.
    Object Item(long long vntIndexKey) const;
    long long Count() const { return static_cast<long long>(m_items.size()); }
    // Throws std::out_of_range outside 1..Count; later objects move up by one.
    void Remove(long long vntIndexKey);

    // For-each over the objects in order.
    const_iterator begin() const { return m_items.begin(); }
    const_iterator end() const { return m_items.end(); }

private:
    std::size_t Position(long long vntIndexKey) const;

    std::vector<Object> m_items;
};
