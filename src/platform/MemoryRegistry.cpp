/*
 * Keeps registry values in a map ordered by root and normalized key path, each key holding its
 * values in a list. Each lookup passes the path through keyOf and the name through findValue, so
 * both ignore case while value names keep the spelling they were first written with. Writing
 * creates keys on demand; reading and listing create none.
 */
#include "MemoryRegistry.h"

#include "TextCase.h"

#include <algorithm>

// Key paths and value names match without regard to letter case, as in the Windows registry.
namespace {

// "Software\Torvo\" and "software\torvo" name the same key.
std::string keyOf(const std::string& keyPath) {
    // Only the outer backslashes are dropped; a path made of nothing else becomes the empty key.
    const auto first = keyPath.find_first_not_of('\\');
    if (first == std::string::npos)
        return {};
    const auto last = keyPath.find_last_not_of('\\');
    return foldCase(keyPath.substr(first, last - first + 1));
}

template <typename Values> auto findValue(Values& values, const std::string& name) {
    const std::string wanted = foldCase(name);
    return std::find_if(values.begin(), values.end(),
                        [&](const auto& value) { return foldCase(value.first) == wanted; });
}

} // namespace

void MemoryRegistry::setWritable(RootKey root, bool writable) {
    readOnly_[root] = !writable;
}

bool MemoryRegistry::keyExists(RootKey root, const std::string& keyPath) const {
    const std::string key = keyOf(keyPath);
    if (keys_.count({root, key}))
        return true;
    // A key exists as well when one below it was created.
    const std::string below = key + "\\";
    // In the sorted map, entries that start with the prefix stand together from this position, so
    // one look is enough. With "software\torvo" stored, "software" is found; the added backslash
    // keeps "softwarex" from matching.
    const auto it = keys_.lower_bound({root, below});
    return it != keys_.end() && it->first.first == root &&
           it->first.second.compare(0, below.size(), below) == 0;
}

std::optional<std::string> MemoryRegistry::readString(RootKey root, const std::string& keyPath,
                                                      const std::string& name) const {
    const auto key = keys_.find({root, keyOf(keyPath)});
    // A parent known only through a key below it has no entry of its own, and so no values.
    if (key == keys_.end())
        return std::nullopt;
    const auto value = findValue(key->second.values, name);
    if (value == key->second.values.end())
        return std::nullopt;
    return value->second;
}

bool MemoryRegistry::writeString(RootKey root, const std::string& keyPath, const std::string& name,
                                 const std::string& value) {
    // A root never passed to setWritable gets false here and is writable. The test precedes the
    // map access below, which would create the key even for a refused write.
    if (readOnly_[root])
        return false;
    auto& values = keys_[{root, keyOf(keyPath)}].values;
    const auto existing = findValue(values, name);
    // Overwriting changes the value alone: the name's first spelling and its place in the order
    // stay.
    if (existing != values.end())
        existing->second = value;
    else
        values.emplace_back(name, value);
    return true;
}

bool MemoryRegistry::deleteValue(RootKey root, const std::string& keyPath, const std::string& name) {
    if (readOnly_[root])
        return false;
    const auto key = keys_.find({root, keyOf(keyPath)});
    if (key == keys_.end())
        return false;
    auto& values = key->second.values;
    const auto value = findValue(values, name);
    if (value == values.end())
        return false;
    // The key itself stays, even without values, so keyExists still finds it.
    values.erase(value);
    return true;
}

std::vector<std::string> MemoryRegistry::valueNames(RootKey root, const std::string& keyPath) const {
    std::vector<std::string> names;
    const auto key = keys_.find({root, keyOf(keyPath)});
    if (key == keys_.end())
        return names;
    names.reserve(key->second.values.size());
    for (const auto& value : key->second.values)
        names.push_back(value.first);
    return names;
}
