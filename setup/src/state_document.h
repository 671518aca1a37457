#pragma once
// The application's state file as a generic JSON document, as the install pre-seeds it.
#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/result.h"

namespace setup {

struct Options;

// A missing file is an empty object; leading byte-order marks are skipped. Nested deeper than
// Hydrel reads, the document is refused with Hydrel's reader's text.
platform::Result<nlohmann::json> read_state_document(const std::filesystem::path& path);

// "Invalid preferences" unless the document is an object whose settings is missing, null or an
// object; otherwise the document with the user's choices in it and nextDue 0.
platform::Result<nlohmann::json> seeded_state_document(nlohmann::json document, const Options& options);

// Two-space indent, members in byte order, no line break at the end; refuses a document nested
// deeper than it could have been read.
platform::Result<std::string> state_document_text(const nlohmann::json& document);

}  // namespace setup
