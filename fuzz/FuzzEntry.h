#pragma once
// One entry point per fuzz target. The same function runs under libFuzzer (a build with
// TARVIK_FUZZ_ENGINE gives each target file its own LLVMFuzzerTestOneInput) and in the corpus
// tests of the normal build, which feed it every file of fuzz/corpus/<target>/.
//
// An entry returns 0; a broken property ends it through fuzzCheck: under the engine as a crash
// with a message, in the corpus tests as a FuzzPropertyBroken that the test reports as a failure.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#ifdef TARVIK_FUZZ_ENGINE
#define TARVIK_FUZZ_ENGINE_ENTRY(entry)                                                                      \
    extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {                      \
        return entry(data, size);                                                                            \
    }
#else
#define TARVIK_FUZZ_ENGINE_ENTRY(entry)
#endif

// Declares and defines a target's entry: TARVIK_FUZZ_TARGET(fuzzSomething) { ... data, size ... }
#define TARVIK_FUZZ_TARGET(entry)                                                                            \
    int entry(const std::uint8_t* data, std::size_t size);                                                   \
    TARVIK_FUZZ_ENGINE_ENTRY(entry)                                                                          \
    int entry(const std::uint8_t* data, std::size_t size)

class FuzzPropertyBroken : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

// A property every input must keep. Called on the entry's own thread only, so that the exception
// reaches the test; the targets catch the broker's errors only, never this.
inline void fuzzCheck(bool holds, const char* what) {
    if (holds)
        return;
#ifdef TARVIK_FUZZ_ENGINE
    std::fprintf(stderr, "fuzz property broken: %s\n", what);
    std::abort();
#else
    throw FuzzPropertyBroken(what);
#endif
}

// Reads structured choices from the input front to back; past the end every read gives zero.
class FuzzInput {
public:
    FuzzInput(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    bool atEnd() const { return pos_ >= size_; }
    std::uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }
    // A text of up to maxLength bytes: a length byte (scaled when maxLength is larger), then bytes.
    template <typename Text> Text text(std::size_t maxLength) {
        std::size_t length = byte();
        if (maxLength > 255)
            length = length * 256 + byte();
        length %= maxLength + 1;
        Text out;
        for (std::size_t i = 0; i < length && !atEnd(); ++i)
            out.push_back(static_cast<char>(byte()));
        return out;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};
