// The build-time asset packer: script hashes, inline-script extraction, nonce placeholders
// and packing a directory into a table the asset store can serve.
#include <gtest/gtest.h>

#include <fstream>
#include <random>

#include "asset_pack.hpp"
#include "framework/assets/asset_store.hpp"
#include "framework/assets/nonce.hpp"
#include "html_scan.hpp"
#include "script_hash.hpp"

namespace quelvo::packer {
namespace {

// The csp_hash_source result is a complete policy source with its single quotes, so the other
// tests can compare it with table entries and policy text directly.
TEST(ScriptHash, MatchesKnownSha256Vectors) {
  // FIPS 180-2 test vectors, in the policy's base64 form.
  EXPECT_EQ(csp_hash_source(std::string_view("abc")), "'sha256-ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0='");
  // Empty input still gives a full hash source, not an empty string.
  EXPECT_EQ(csp_hash_source(std::string_view("")), "'sha256-47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU='");
  EXPECT_EQ(csp_hash_source(std::string_view("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq")),
            "'sha256-JI1qYdIGOLjlwCaTDD5gOaM85Flk/yFn9uzt1BnbBsE='");
  // The length is fixed: 8 characters for the opening quote and "sha256-", 44 for the base64 of a
  // 32-byte digest, and 1 for the closing quote.
  EXPECT_EQ(csp_hash_source(std::string_view("abc")).size(), 53u);
}

TEST(ScriptHash, Base64PadsLikeTheStandard) {
  auto b64 = [](std::string_view s) {
    // base64_encode takes bytes, so the text is viewed as unsigned bytes without a copy; the span
    // is valid just as long as the argument.
    return base64_encode(std::span(reinterpret_cast<const std::uint8_t*>(s.data()), s.size()));
  };
  EXPECT_EQ(b64(""), "");
  EXPECT_EQ(b64("f"), "Zg==");
  EXPECT_EQ(b64("fo"), "Zm8=");
  EXPECT_EQ(b64("foo"), "Zm9v");
  // Bytes fb ff split into the 6-bit groups 62, 63 and 60, which reach the two symbols outside
  // letters and digits. The standard alphabet writes them as + and /, where the URL-safe one would
  // give - and _.
  EXPECT_EQ(b64("\xfb\xff"), "+/8=");
}

// The page mixes two scripts that must be collected with near misses: scripts with a quoted or
// unquoted src, a script inside a comment, a longer tag name that merely starts with "script", and
// an empty script.
TEST(HtmlScan, ExtractsInlineScriptTextExactlyAsWritten) {
  const std::string html =
      "<!doctype html><html><head>\n"
      "<script>\n  try { boot(\"</p>\") } catch (e) {}\n</script>\n"
      "<SCRIPT type=\"module\">import './a.js'</SCRIPT >\n"
      "<script type=\"module\" crossorigin src=\"/assets/index.js\"></script>\n"
      "<!-- <script>commented()</script> -->\n"
      "<scripts>not a script</scripts>\n"
      "<script src=/x.js></script>"
      "<script></script>"
      "</head><body><div id=\"app\"></div></body></html>";
  const HtmlScan scan = scan_html(html);
  // The leading and trailing newlines must survive, because a browser hashes the exact text
  // between the tags and a trimmed copy would give another hash. The "</p>" inside the string does
  // not end the script, while an upper-case tag and a closing tag with a space before ">" are
  // recognised.
  EXPECT_EQ(scan.inline_scripts,
            (std::vector<std::string>{"\n  try { boot(\"</p>\") } catch (e) {}\n", "import './a.js'"}));
  EXPECT_EQ(scan.html, html);  // nothing external from http and no style: unchanged
  EXPECT_EQ(scan.script_nonces, 0);
  EXPECT_EQ(scan.style_nonces, 0);
}

// Scripts loaded over http or https get a nonce attribute, in either quote style. A local script
// and one that already carries a nonce stay as they are, and each style block gets the style
// placeholder.
TEST(HtmlScan, GivesPlaceholdersToRemoteScriptsAndStyles) {
  const std::string html =
      "<script src=\"https://cdn.example/a.js\"></script>"
      "<script async src='http://cdn.example/b.js'></script>"
      "<script src=\"/local.js\"></script>"
      "<script nonce=\"fixed\" src=\"https://cdn.example/c.js\"></script>"
      "<style>p{}</style><STYLE media=\"print\">q{}</STYLE>";
  const HtmlScan scan = scan_html(html);
  const std::string s(assets::kScriptNoncePlaceholder);
  const std::string t(assets::kStyleNoncePlaceholder);
  // The placeholder is added as the last attribute of the start tag, so the existing attributes
  // keep their order and quoting.
  EXPECT_EQ(scan.html,
            "<script src=\"https://cdn.example/a.js\" nonce=\"" + s + "\"></script>"
            "<script async src='http://cdn.example/b.js' nonce=\"" + s + "\"></script>"
            "<script src=\"/local.js\"></script>"
            "<script nonce=\"fixed\" src=\"https://cdn.example/c.js\"></script>"
            "<style nonce=\"" + t + "\">p{}</style><STYLE media=\"print\" nonce=\"" + t + "\">q{}</STYLE>");
  // The counts cover inserted placeholders: of the three remote scripts, the one with its own
  // nonce is not counted.
  EXPECT_EQ(scan.script_nonces, 2);
  EXPECT_EQ(scan.style_nonces, 2);
  EXPECT_TRUE(scan.inline_scripts.empty());
}

// With no closing tag, the rest of the document counts as script text and is still reported, so it
// still gets a hash.
TEST(HtmlScan, UnterminatedScriptRunsToTheEnd) {
  const HtmlScan scan = scan_html("<p>x</p><script>let a = 1;");
  EXPECT_EQ(scan.inline_scripts, (std::vector<std::string>{"let a = 1;"}));
}

TEST(CppStringLiteral, EscapesEverythingOutsidePrintableAscii) {
  EXPECT_EQ(cpp_string_literal("/assets/a-b.js"), "\"/assets/a-b.js\"");
  // Quote and backslash get a backslash, and other bytes become three-digit octal: newline is 012,
  // the two UTF-8 bytes are 303 and 251. An octal escape ends after three digits, so a digit that
  // follows cannot be absorbed as it could after a hex escape. The question mark is escaped too,
  // although it is printable, which rules out trigraphs.
  EXPECT_EQ(cpp_string_literal("q\"\\\n\xC3\xA9?"), "\"q\\\"\\\\\\012\\303\\251\\077\"");
}

// Owns a randomly named directory for the length of one test and deletes it with its contents on
// destruction.
class TempDir {
 public:
  TempDir() {
    std::random_device rd;
    path_ = std::filesystem::temp_directory_path() / ("quelvo-packer-test-" + std::to_string(rd()));
    std::filesystem::create_directories(path_);
  }
  ~TempDir() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  void write(const std::string& relative, const std::string& content) const {
    const auto file = path_ / relative;
    std::filesystem::create_directories(file.parent_path());
    // The temporary stream is closed at the end of this statement, so the content is on disk
    // before the packer reads it. Binary mode keeps the bytes unchanged.
    std::ofstream(file, std::ios::binary) << content;
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// A directory with assets but no index.html gives a PackError whose message tells the developer
// what to do.
TEST(PackDirectory, RefusesAWebBuildWithoutItsPageDocument) {
  TempDir dir;
  dir.write("assets/a.js", "x");
  const auto result = pack_directory(dir.path(), 1);
  ASSERT_TRUE(std::holds_alternative<PackError>(result));
  EXPECT_NE(std::get<PackError>(result).message.find("run the web build first"), std::string::npos);
}

TEST(PackDirectory, PacksEveryFileServablyWithItsHashes) {
  TempDir dir;
  const std::string index = "<html><script>start()</script><script src=\"https://x.test/r.js\"></script></html>";
  dir.write("index.html", index);
  dir.write("assets/b.js", "b()");
  dir.write("assets/a.mjs", "a()");
  dir.write("assets/s.css", "p{}");
  dir.write("docs/index.html", "<p>docs</p>");

  const auto result = pack_directory(dir.path(), 5);
  ASSERT_TRUE(std::holds_alternative<PackedTable>(result));
  const auto& table = std::get<PackedTable>(result);

  std::vector<std::string> keys;
  for (const auto& file : table.files) keys.push_back(file.key);
  // The keys are the relative paths with a leading slash, in sorted order and not in the order
  // written: b.js was created before a.mjs.
  EXPECT_EQ(keys, (std::vector<std::string>{"/assets/a.mjs", "/assets/b.js", "/assets/s.css", "/docs/index.html",
                                            "/index.html"}));
  // Both .js and .mjs files contribute a hash, in key order; the style sheet does not.
  EXPECT_EQ(table.script_hashes, (std::vector<std::string>{csp_hash_source(std::string_view("a()")),
                                                           csp_hash_source(std::string_view("b()"))}));
  // A page without inline scripts still has an entry, with an empty list.
  ASSERT_EQ(table.inline_script_hashes.size(), 2u);
  EXPECT_EQ(table.inline_script_hashes[0].first, "/docs/index.html");
  EXPECT_TRUE(table.inline_script_hashes[0].second.empty());
  EXPECT_EQ(table.inline_script_hashes[1].second,
            (std::vector<std::string>{csp_hash_source(std::string_view("start()"))}));

  // Serve the packed table the way the executable does.
  const auto blob = table_blob(table);
  std::vector<assets::AssetEntry> entries;
  // The blob is read as the compressed files laid end to end in table order, so an offset is the
  // sum of the compressed sizes before it. Reordering the files without rebuilding the blob would
  // break this.
  std::size_t offset = 0;
  for (const auto& file : table.files) {
    entries.push_back({file.key, offset, file.compressed.size(), file.size});
    offset += file.compressed.size();
  }
  // These are views into strings owned by table, so table has to outlive them and must not be
  // changed from here on.
  std::vector<std::string_view> script_hashes(table.script_hashes.begin(), table.script_hashes.end());
  std::vector<std::vector<std::string_view>> inline_views;
  for (const auto& [key, hashes] : table.inline_script_hashes) inline_views.emplace_back(hashes.begin(), hashes.end());
  std::vector<assets::InlineScriptHashes> inline_hashes;
  for (std::size_t i = 0; i < inline_views.size(); ++i) {
    inline_hashes.push_back({table.inline_script_hashes[i].first, inline_views[i]});
  }
  const assets::AssetStore store({blob, entries, script_hashes, inline_hashes}, "script-src 'self'",
                                 "quelvo-app://localhost");

  // The entry describes compressed bytes, yet the body must come back as the original text.
  const auto js = store.serve({"quelvo-app://localhost/assets/b.js", "GET", ""});
  EXPECT_EQ(std::string(js.body.begin(), js.body.end()), "b()");
  const auto page = store.serve({"quelvo-app://localhost/", "GET", ""});
  const std::string body(page.body.begin(), page.body.end());
  // The remote script put a placeholder into the packed page; none may be left once the page is
  // served.
  EXPECT_EQ(body.find("__QUELVO_"), std::string::npos);
  EXPECT_NE(body.find("<script>start()</script>"), std::string::npos);
  std::string policy;
  for (const auto& [name, value] : page.headers) {
    if (name == "Content-Security-Policy") policy = value;
  }
  EXPECT_TRUE(policy.starts_with("script-src 'self' 'nonce-")) << policy;
  // The hashes of the script files come first, then those of the served page's own inline scripts.
  EXPECT_TRUE(policy.ends_with(table.script_hashes[0] + " " + table.script_hashes[1] + " " +
                               table.inline_script_hashes[1].second[0]))
      << policy;
}

// The path ends up inside a quoted assembler string, so a double quote in it is refused. An empty
// table is enough to show this.
TEST(TableSource, RefusesABlobPathTheAssemblerCannotQuote) {
  const PackedTable table;
  EXPECT_TRUE(std::holds_alternative<PackError>(table_source(table, "/tmp/a\"b/blob.bin")));
  const auto ok = table_source(table, "/tmp/build/blob.bin");
  ASSERT_TRUE(std::holds_alternative<std::string>(ok));
  // The quotes are expected with backslashes because the directive itself sits in a string literal
  // of the generated source.
  EXPECT_NE(std::get<std::string>(ok).find(".incbin \\\"/tmp/build/blob.bin\\\""), std::string::npos);
}

}  // namespace
}  // namespace quelvo::packer
