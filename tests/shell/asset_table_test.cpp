// The packed page: every file of the page build is served back byte for byte under the
// program's origin, and nothing else is.
#include <glib.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "app_context.h"
#include "asset_scheme.h"
#include "shell_fixture.h"

namespace {

namespace fs = std::filesystem;

fs::path page_source() { return HYDREL_PAGES_DIST; }

// Binary mode and one read of the whole stream keep each byte as it is on disk, which the
// comparison with the served body relies on.
std::string read_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Gives the form a Content-Security-Policy uses for a script: the SHA-256 in base64, after sha256-
// and within single quotes. The 32 digest bytes become 44 base64 characters. The checksum and the
// base64 text belong to the caller in GLib, so both are freed here.
std::string script_digest(const std::string& bytes) {
  GChecksum* sum = g_checksum_new(G_CHECKSUM_SHA256);
  g_checksum_update(sum, reinterpret_cast<const guchar*>(bytes.data()), static_cast<gssize>(bytes.size()));
  guint8 digest[32];
  // Goes in as the size of the buffer and comes back as the number of bytes written.
  gsize length = sizeof digest;
  g_checksum_get_digest(sum, digest, &length);
  g_checksum_free(sum);
  gchar* base64 = g_base64_encode(digest, length);
  std::string out = "'sha256-" + std::string(base64) + "'";
  g_free(base64);
  return out;
}

TEST(AssetTable, ServesEveryPageFileDecompressedAndHoldsItsScriptDigests) {
  const shell::AssetSet assets = hydrel_config::hydrel_page_assets();
  // Sets make the order irrelevant and let two scripts with the same bytes count as one digest.
  std::set<std::string> served, digests(assets.script_hashes.begin(), assets.script_hashes.end()), expected_digests;
  for (const auto& asset : assets.assets) served.insert(asset.path);

  std::set<std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(page_source())) {
    if (!entry.is_regular_file()) continue;
    // A file assets/app.js below the page folder is asked for as /assets/app.js.
    std::string request = "/" + fs::relative(entry.path(), page_source()).generic_string();
    files.insert(request);
    std::string bytes = read_bytes(entry.path());
    auto answer = shell::gtk::serve_asset(assets, request);
    EXPECT_EQ(answer.status, 200) << request;
    // Compared inside EXPECT_TRUE so that a mismatch names the file and does not print its whole
    // content.
    EXPECT_TRUE(answer.body == bytes) << request << " differs from its file";
    if (entry.path().extension() == ".js") {
      expected_digests.insert(script_digest(bytes));
      EXPECT_EQ(answer.mime_type, "text/javascript") << request;
    }
  }
  // Equality works both ways: a file missing from the table fails, and so does an entry without a
  // file. The digests are held to the same rule.
  EXPECT_EQ(served, files);
  EXPECT_EQ(digests, expected_digests);
  EXPECT_EQ(shell::gtk::serve_asset(assets, "/index.html").mime_type, "text/html");
}

TEST(AssetTable, AnswersNotFoundForEveryOtherPath) {
  const shell::AssetSet assets = hydrel_config::hydrel_page_assets();
  // Paths must match exactly: no default page for the root, no folding of case, no resolving of
  // dot segments, no dropping of a trailing slash.
  for (const char* path : {"/", "", "index.html", "/INDEX.HTML", "/index.html/", "/./index.html", "/assets/",
                           "/../index.html", "/missing.js"}) {
    auto answer = shell::gtk::serve_asset(assets, path);
    EXPECT_EQ(answer.status, 404) << path;
  }
}

TEST(AssetTable, CorruptDataIsAnErrorNotAPage) {
  // The path is in the table but its bytes do not decompress, so the answer is 500 and not the 404
  // of an unknown path.
  static const std::uint8_t garbage[] = {0xff, 0x00, 0x13, 0x37};
  const shell::Asset table[] = {{"/index.html", "text/html", garbage}};
  auto answer = shell::gtk::serve_asset(shell::AssetSet{table, {}}, "/index.html");
  EXPECT_EQ(answer.status, 500);
}

// The rows with localhost.example and port 8080 begin with the program's whole origin, so
// comparing a prefix would accept them. A query, or no path at all, is still the program's own.
TEST(AppOrigin, OnlyTheProgramsOwnSchemeAndHost) {
  struct Case {
    const char* url;
    bool ours;
  } cases[] = {
      {"hydrel-app://localhost/index.html", true},
      {"hydrel-app://localhost/index.html?view=reminder", true},
      {"hydrel-app://localhost", true},
      {"hydrel-app://localhost.example/index.html", false},
      {"hydrel-app://localhost:8080/index.html", false},
      {"hydrel-app://other/index.html", false},
      {"http://localhost/index.html", false},
      {"data:text/html,hydrel-app://localhost/", false},
      {"about:blank", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(shell::gtk::is_app_url(c.url), c.ours) << c.url;
}

class AppSchemeTest : public shell_test::ShellTest {};

TEST_F(AppSchemeTest, PagesFetchTheirFilesAndGetNotFoundForOthers) {
  auto page = shell_test::probe(main_window(), "fetch_status", {{"path", "/index.html"}});
  EXPECT_EQ(page["status"], 200);
  EXPECT_EQ(page["type"], "text/html");
  EXPECT_EQ(shell_test::probe(main_window(), "fetch_status", {{"path", "/no-such-file.js"}})["status"], 404);
  // The query is part of the location, and the reminder window is opened with its own.
  EXPECT_EQ(shell_test::probe(reminder_window(), "location"), "hydrel-app://localhost/index.html?view=reminder");
}

}  // namespace
