/*
 * Stores the parameters of a remote call. TParams is a list of records that grows when indexed,
 * and each record carries a value, a type and a TMult of subscripted entries. TMult keeps its
 * entries in insertion order in entries_, while index_ maps each folded subscript to its position
 * there, so the two must change together. Owner pointers lead from a TMult up to the broker and
 * serve the text of the undefined-subscript error.
 */
#include "TParams.h"

#include "TextCase.h"

#include <stdexcept>

namespace {

// Counts are 16-bit unsigned quantities to the callers.
constexpr std::size_t kMaxCount = 65535;

// 65535 passes and 65536 throws; nothing is cut to fit.
int checkedCount(std::size_t count) {
    if (count > kMaxCount)
        throw std::range_error("Range check error");
    return static_cast<int>(count);
}

} // namespace

// ---- TMult ----

TMult::TMult(TParamRecord* owner) : owner_(owner) {}

// Entry stands in for an element, so assigning through it adds a missing subscript, while reading
// a missing one throws.
TMult::Entry& TMult::Entry::operator=(const std::string& value) {
    mult_.set(subscript_, value);
    return *this;
}

TMult::Entry::operator std::string() const {
    return mult_.value(subscript_);
}

std::string TMult::value(const std::string& subscript) const {
    const auto it = index_.find(foldCase(subscript));
    if (it == index_.end())
        throw std::runtime_error(undefinedMessage(subscript));
    return entries_[it->second].second;
}

void TMult::set(const std::string& subscript, const std::string& value) {
    // The current size is the position a new entry will take. try_emplace leaves an existing
    // position alone, so a repeated subscript keeps its place and first spelling and only its
    // value changes.
    const auto [it, inserted] = index_.try_emplace(foldCase(subscript), entries_.size());
    if (inserted)
        entries_.emplace_back(subscript, value);
    else
        entries_[it->second].second = value;
}

int TMult::Count() const {
    return checkedCount(entries_.size());
}

std::string TMult::First() const {
    return entries_.empty() ? std::string() : entries_.front().first;
}

std::string TMult::Last() const {
    return entries_.empty() ? std::string() : entries_.back().first;
}

// Steps through insertion order, not sorted order. With "x", "y", "z" added in turn, Order("x", 1)
// is "y", Order("", -1) is "z" and Order("z", 1) is empty. Empty text thus means the end, and also
// an unknown subscript.
std::string TMult::Order(const std::string& subscript, int direction) const {
    if (subscript.empty())
        return direction > 0 ? First() : Last();
    const int p = Position(subscript);
    if (p < 0)
        return {};
    const auto position = static_cast<std::size_t>(p);
    if (direction > 0 && position + 1 < entries_.size())
        return entries_[position + 1].first;
    if (direction < 0 && position > 0)
        return entries_[position - 1].first;
    return {};
}

int TMult::Position(const std::string& subscript) const {
    const auto it = index_.find(foldCase(subscript));
    return it == index_.end() ? -1 : static_cast<int>(it->second);
}

// Copies the entries in their order; Name and the owner stay this object's own.
void TMult::Assign(const TMult& source) {
    // Clear would otherwise empty the source before it is read.
    if (&source == this)
        return;
    Clear();
    // A failure part-way (out of memory) keeps what was copied so far.
    try {
        entries_.reserve(source.entries_.size());
        index_.reserve(source.entries_.size());
        for (const auto& [subscript, value] : source.entries_)
            set(subscript, value);
    } catch (const std::exception&) {
    }
}

void TMult::Assign(const std::vector<std::string>& lines) {
    Clear();
    entries_.reserve(lines.size());
    index_.reserve(lines.size());
    // Subscripts count from "0": the lines "a" and "b" become "0"="a" and "1"="b".
    for (std::size_t i = 0; i < lines.size(); ++i)
        set(std::to_string(i), lines[i]);
}

// Both containers go together, since a leftover index position would point past the entries.
void TMult::Clear() {
    entries_.clear();
    index_.clear();
}

std::string TMult::undefinedMessage(const std::string& subscript) const {
    std::string prefix;
    // The prefix names the broker and the parameter; when it cannot be worked out, it is left off.
    try {
        const TParams* params = owner_ ? owner_->owner() : nullptr;
        const ParamsOwner* broker = params ? params->owner() : nullptr;
        // Finds the record's number by searching the list, as a record does not store its own
        // index.
        const int index = broker ? params->indexOf(owner_) : -1;
        if (index >= 0)
            prefix = broker->ownerComponentName() + ".Param[" + std::to_string(index) + "].";
    } catch (const std::exception&) {
        prefix.clear();
    }
    return prefix + (Name.empty() ? std::string("TMult_instance") : Name) + "[" + subscript +
           "]\r\nis undefined";
}

// ---- TParamRecord ----

TParamRecord::TParamRecord(TParams* owner) : Mult(this), owner_(owner) {
    Mult.Name = "Mult";
}

// ---- TParams ----

TParams::TParams(const ParamsOwner* owner) : owner_(owner) {}

// Even a read creates the record. Index 3 on an empty list makes four slots, with 0 to 2 left null
// until they are used.
TParamRecord& TParams::operator[](int i) {
    if (i < 0)
        throw std::out_of_range("List index out of bounds (" + std::to_string(i) + ")");
    const auto index = static_cast<std::size_t>(i);
    if (slots_.size() <= index)
        slots_.resize(index + 1);
    if (!slots_[index])
        slots_[index] = std::make_unique<TParamRecord>(this);
    return *slots_[index];
}

int TParams::Count() const {
    return checkedCount(slots_.size());
}

// Looks without creating: nullptr both out of range and for a slot not yet used.
TParamRecord* TParams::slot(int i) const {
    if (i < 0 || static_cast<std::size_t>(i) >= slots_.size())
        return nullptr;
    return slots_[static_cast<std::size_t>(i)].get();
}

int TParams::indexOf(const TParamRecord* record) const {
    if (!record)
        return -1;
    for (std::size_t i = 0; i < slots_.size(); ++i)
        if (slots_[i].get() == record)
            return static_cast<int>(i);
    return -1;
}

void TParams::Clear() {
    slots_.clear();
}

// Deep copy, used by SavedBrokerState to save and restore a broker's parameters.
void TParams::Assign(TParams& source) {
    if (&source == this)
        return;
    Clear();
    const int count = source.Count();
    for (int i = 0; i < count; ++i) {
        // Indexing fills the source's unused slots with new records, which is why source is not
        // const.
        TParamRecord& from = source[i];
        TParamRecord& to = (*this)[i];
        to.Value = from.Value;
        to.ParamType = from.ParamType;
        to.Mult.Assign(from.Mult);
    }
}
