/*
 * Checks that the static file resolver turns a request path into a canonical file path under the
 * served root, and that the MIME type follows the file extension. A fixture builds a fresh
 * temporary tree for each test. The tree has a served directory, a sibling directory outside it,
 * and symlinks that point both inside and outside the root. Each case resolves a path and expects
 * either the canonical root plus a given suffix or a refusal.
 */
#include "http/static_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

class StaticFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id keeps test processes that run at the same time from sharing one
        // directory, and remove_all clears anything an earlier run left behind.
        base = fs::temp_directory_path() / ("cellgate-static-" + std::to_string(::getpid()));
        fs::remove_all(base);
        fs::create_directories(base / "dist/assets");
        fs::create_directories(base / "secret");
        std::ofstream(base / "dist/index.html") << "index";
        std::ofstream(base / "dist/assets/app.js") << "js";
        std::ofstream(base / "secret/key.txt") << "secret";
        // Two links lead out of the root (one to a file, one to a directory) and one stays inside,
        // so the cases can show that where a link points decides the result, not where the link
        // itself lives.
        fs::create_symlink(base / "secret/key.txt", base / "dist/link.txt");
        fs::create_symlink(base / "secret", base / "dist/outside");
        fs::create_symlink(base / "dist/assets/app.js", base / "dist/inside.js");
        root = (base / "dist").string();
    }
    void TearDown() override { fs::remove_all(base); }

    fs::path base;
    std::string root;
};

TEST_F(StaticFiles, ResolvesOnlyFilesInsideTheRoot)
{
    // Results are compared against the canonical root because the temporary directory may itself
    // sit behind a symlink.
    const std::string real_root = fs::canonical(root).string();
    struct Case {
        const char* path;
        const char* expect; // relative to the root; nullptr: refused
    } cases[] = {
        {"/assets/app.js", "/assets/app.js"},
        {"/assets/%61pp.js", "/assets/app.js"},
        {"/", "/index.html"},
        {"/assets/", nullptr}, // a directory without index.html
        {"/inside.js", "/assets/app.js"},
        {"/../secret/key.txt", nullptr},
        {"/assets/../../secret/key.txt", nullptr},
        {"/%2e%2e/secret/key.txt", nullptr},
        {"/%2E%2E/secret/key.txt", nullptr},
        {"/assets/..%2f..%2fsecret/key.txt", nullptr},
        {"/link.txt", nullptr},
        {"/outside/key.txt", nullptr},
        {"/missing.txt", nullptr},
        {"/index.html%00.js", nullptr},
        {"/assets/app.js/", nullptr},
    };
    for (const Case& c : cases) {
        auto got = http::resolve_static_path(root, c.path);
        if (c.expect) {
            ASSERT_TRUE(got) << c.path;
            EXPECT_EQ(*got, real_root + c.expect) << c.path;
        } else {
            // value_or("") prints the path that was accepted when a refusal was expected.
            EXPECT_FALSE(got) << c.path << " -> " << got.value_or("");
        }
    }
}

TEST(MimeType, ByExtension)
{
    EXPECT_EQ(http::mime_type("./dist/index.html"), "text/html; charset=utf-8");
    EXPECT_EQ(http::mime_type("/x/app.js"), "text/javascript; charset=utf-8");
    EXPECT_EQ(http::mime_type("/x/a.css"), "text/css; charset=utf-8");
    EXPECT_EQ(http::mime_type("/x/icon.svg"), "image/svg+xml");
    // The dot in the directory name "x.d" is not taken as an extension, so a file with no
    // extension of its own falls back to plain text.
    EXPECT_EQ(http::mime_type("/x.d/noext"), "text/plain; charset=utf-8");
}
