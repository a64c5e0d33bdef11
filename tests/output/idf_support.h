// Helpers of the IDF document tests: a small simulated sample filled by hand, and the
// checks on the written document (well formed by xmllint, element counts).
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "datamodel/vlkcom.h"
#include "platform/platform.h"
#include "support/scratch_dir.h"

namespace vlk::testing {

inline int count_of(const std::string& text, const std::string& what) {
    int n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// xmllint (Debian package libxml2-utils, installed by scripts/setup-deps) checks that the
// file is well-formed XML, namespaces included.
inline ::testing::AssertionResult well_formed(const std::filesystem::path& file) {
    const char* xmllint = "/usr/bin/xmllint";
    if (!std::filesystem::exists(xmllint)) {
        return ::testing::AssertionFailure() << "xmllint is missing: run scripts/setup-deps";
    }
    Platform machine;
    const int status = machine.run_program({xmllint, "--noout", file.string()}, {});
    if (status == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << file << " is not well-formed XML (xmllint status " << status << ")";
}

}  // namespace vlk::testing
