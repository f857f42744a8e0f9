/*
 * Stands in for the Help interface and appends each requested jump to a public list, in call
 * order, for a test to inspect.
 */
#pragma once
// Help jumps recorded instead of opening a help window.
#include "Help.h"

#include <string>
#include <vector>

namespace testsupport {

class RecordingHelp : public Help {
public:
    struct Jump {
        std::string file;
        std::string topic;
        int context;
    };
    void showTopic(const std::string& helpFile, const std::string& topicId) override {
        // Topic jumps carry context -1; context jumps leave the topic empty.
        jumps.push_back({helpFile, topicId, -1});
    }
    void showContext(const std::string& helpFile, int context) override {
        jumps.push_back({helpFile, {}, context});
    }
    std::vector<Jump> jumps;
};

} // namespace testsupport
