#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

// Kind of a call parameter; the value is the type digit on the wire.
enum TParamType : std::uint8_t { ptLiteral = 0, ptReference = 1, ptList = 2, ptUndefined = 3 };

class TParamRecord;
class TParams;

// Whoever owns a parameter list and names it in the "is undefined" message (the broker).
class ParamsOwner {
public:
    virtual ~ParamsOwner() = default;
    // The owner's component name, or its class's fallback name when it has none.
    virtual std::string ownerComponentName() const = 0;
};

// A subscripted list of values, like an M local array: entries keep the order in which their
// subscripts were first set; subscripts match without regard to letter case and keep the
// spelling of their first setting.
class TMult {
public:
    explicit TMult(TParamRecord* owner = nullptr);
    TMult(const TMult&) = delete;
    TMult& operator=(const TMult&) = delete;

    // Reading an unknown subscript throws std::runtime_error "<name>[<s>]\r\nis undefined".
    class Entry {
    public:
        Entry& operator=(const std::string& value);
        // mult["a"] = mult["b"] copies the value (and fails as a read when "b" is undefined).
        Entry& operator=(const Entry& other) {
            return *this = static_cast<std::string>(other);
        }
        operator std::string() const;

    private:
        friend class TMult;
        Entry(TMult& mult, std::string subscript) : mult_(mult), subscript_(std::move(subscript)) {}
        TMult& mult_;
        std::string subscript_;
    };
    Entry operator[](const std::string& subscript) { return Entry(*this, subscript); }
    std::string value(const std::string& subscript) const;
    void set(const std::string& subscript, const std::string& value);

    int Count() const; // throws std::range_error above 65535 entries
    std::string First() const;
    std::string Last() const;
    std::string Order(const std::string& subscript, int direction) const;
    int Position(const std::string& subscript) const;

    void Assign(const TMult& source);
    void Assign(const std::vector<std::string>& lines); // subscripts "0", "1", ...
    void Clear();

    // Entries in list order, for the request encoder.
    const std::vector<std::pair<std::string, std::string>>& entries() const { return entries_; }

    std::string Name; // component name; "Mult" for the list of a parameter record

private:
    std::string undefinedMessage(const std::string& subscript) const;
    TParamRecord* owner_;
    std::vector<std::pair<std::string, std::string>> entries_;
    std::unordered_map<std::string, std::size_t> index_; // folded subscript -> position
};

// One parameter of a call.
class TParamRecord {
public:
    explicit TParamRecord(TParams* owner = nullptr);
    TParamRecord(const TParamRecord&) = delete;
    TParamRecord& operator=(const TParamRecord&) = delete;

    TMult Mult;
    std::string Value;
    TParamType ParamType = ptUndefined;

    TParams* owner() const { return owner_; }

private:
    TParams* owner_;
};

// The ordered parameter list of a call; slots are created on demand.
class TParams {
public:
    explicit TParams(const ParamsOwner* owner = nullptr);
    TParams(const TParams&) = delete;
    TParams& operator=(const TParams&) = delete;

    // Appends empty slots up to i and creates a ptUndefined record in slot i when it is empty.
    // A negative index throws std::out_of_range ("List index out of bounds (-1)").
    TParamRecord& operator[](int i);
    int Count() const; // slots, filled or empty; throws std::range_error above 65535
    // The record in slot i, or nullptr for an empty slot or an index past the end.
    TParamRecord* slot(int i) const;
    int indexOf(const TParamRecord* record) const; // -1 when not in this list
    const ParamsOwner* owner() const { return owner_; }

    void Clear();
    void Assign(TParams& source); // reading the source through operator[] fills its empty slots

private:
    const ParamsOwner* owner_;
    std::vector<std::unique_ptr<TParamRecord>> slots_;
};
