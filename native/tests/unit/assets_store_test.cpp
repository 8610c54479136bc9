/*
 * Sends requests through the asset store and checks body, type, policy and origin headers. Most
 * tests use one shared in-memory table; each call of store() puts a new AssetStore over it, and
 * get() fills in the app origin as requester. A request becomes a path, the path a list of
 * candidate keys, and the first entry that decodes answers. Damaged entries are planted to reach
 * the fallbacks and the error answer. The last test runs over the table that is embedded in the
 * application.
 */
#include <gtest/gtest.h>

#include "asset_fixture.hpp"
#include "framework/assets/content_policy.hpp"
#include "framework/assets/nonce.hpp"
#include "lib/embedded_assets.hpp"

namespace quelvo::assets {
namespace {

using testing::body_text;
using testing::FixtureTable;
using testing::header;

constexpr std::string_view kOrigin = "quelvo-app://localhost";
// The order of the directives matters to the tests below, which compare whole policies or pick a
// directive by index.
constexpr std::string_view kPolicy =
    "default-src 'self'; style-src 'self' 'unsafe-inline'; script-src 'self' 'wasm-unsafe-eval'";

// The inline script pairs with the 'sha256-III=' entry of the fixture. The hashes are plain labels
// here and are not computed from the text.
const std::string kIndex = "<!doctype html><script>boot()</script><div id=\"app\"></div>";
const std::string kScript = "export const answer = 42;\n";
// The length of 8 covers exactly the PNG signature, which is what the type detection looks at.
const std::string kPng = std::string("\x89PNG\r\n\x1a\n", 8) + "pixels";

// Built once on first use and kept until the program ends, so the stores made from it can refer to
// its data.
const FixtureTable& fixture() {
  static const FixtureTable table(
      {
          {"/index.html", kIndex},
          {"/assets/app-1.js", kScript},
          {"/assets/pdf.worker.mjs", "self.onmessage = null;"},
          {"/assets/style.css", "body{}"},
          {"/assets/logo.png", kPng},
          {"/assets/data", "plain bytes"},
          {"/about.html", "<p>about</p>"},
          {"/docs/index.html", "<p>docs</p>"},
          {"/guide", "", true},
          {"/guide.html", "<p>guide</p>"},
          {"/broken.js", "", true},
          {"/nonce.html", "<script nonce=\"" + std::string(kScriptNoncePlaceholder) +
                              "\" src=\"https://cdn.example/x.js\"></script><style nonce=\"" +
                              std::string(kStyleNoncePlaceholder) + "\"></style>"},
      },
      {"'sha256-AAA='", "'sha256-BBB='"}, {{"/index.html", {"'sha256-III='"}}});
  return table;
}

// A store made here has its own policy and origin text, while the table behind it is shared.
AssetStore store() { return AssetStore(fixture().table(), std::string(kPolicy), std::string(kOrigin)); }

// The requester is the app origin here; tests about other requesters call serve themselves.
AssetResponse get(std::string_view path_and_query, std::string method = "GET") {
  return store().serve({std::string(kOrigin) + std::string(path_and_query), std::move(method), std::string(kOrigin)});
}

// One request and the answer expected for it. The type follows the request while the policy
// follows the asset that answered, so the two can disagree: "/assets/missing.css" is typed
// "text/css" yet carries a policy, because the page document answered it.
struct MappingCase {
  std::string uri;  // full URL
  std::string body;
  std::string type;
  bool has_policy;
};

// The test framework finds this by argument type and prints the URL for a failing case instead of
// the raw bytes of the struct.
void PrintTo(const MappingCase& c, std::ostream* os) { *os << c.uri; }

class Mapping : public ::testing::TestWithParam<MappingCase> {};

TEST_P(Mapping, ServesTheExpectedAsset) {
  const auto& c = GetParam();
  const auto response = store().serve({c.uri, "GET", std::string(kOrigin)});
  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(body_text(response), c.body);
  // The next line dereferences the pointer, so a missing header must end the test here.
  ASSERT_NE(header(response, "Content-Type"), nullptr);
  EXPECT_EQ(*header(response, "Content-Type"), c.type);
  EXPECT_EQ(header(response, "Content-Security-Policy") != nullptr, c.has_policy);
}

// A std::string, because a string_view such as kOrigin cannot be joined to a literal with "+".
const std::string kRoot = "quelvo-app://localhost";

// For "/docs" the keys "/docs" and "/docs.html" are absent and "/docs/index.html" answers. A
// doubled slash is not collapsed: "//assets/app-1.js" matches no key and gets the page document,
// but keeps the script type of its path. "%2D" decodes to "-", so that spelling finds the same
// script.
INSTANTIATE_TEST_SUITE_P(
    Requests, Mapping,
    ::testing::Values(
        MappingCase{kRoot + "/", kIndex, "text/html", true},
        MappingCase{kRoot, kIndex, "text/html", true},
        MappingCase{kRoot + "/?viewer=notes%2Fplan%20a.md", kIndex, "text/html", true},
        MappingCase{kRoot + "/#/files?path=x", kIndex, "text/html", true},
        MappingCase{kRoot + "/index", kIndex, "text/html", true},              // ".html" fallback
        MappingCase{kRoot + "/assets", kIndex, "text/html", true},             // final fallback
        MappingCase{kRoot + "/assets/app-1.js", kScript, "text/javascript", false},
        MappingCase{kRoot + "/assets/app-1.js/", kScript, "text/javascript", false},
        MappingCase{kRoot + "/assets/app-1.js?v=2#top", kScript, "text/javascript", false},
        MappingCase{kRoot + "/assets/app%2D1.js", kScript, "text/javascript", false},
        MappingCase{kRoot + "//assets/app-1.js", kIndex, "text/javascript", true},
        MappingCase{kRoot + "/assets/pdf.worker.mjs", "self.onmessage = null;", "text/javascript", false},
        MappingCase{kRoot + "/assets/style.css", "body{}", "text/css", false},
        MappingCase{kRoot + "/about", "<p>about</p>", "text/html", true},
        MappingCase{kRoot + "/docs", "<p>docs</p>", "text/html", true},       // "/index.html" below it
        MappingCase{kRoot + "/docs/", "<p>docs</p>", "text/html", true},
        // The type follows the bytes when they are a known binary format ...
        MappingCase{kRoot + "/assets/logo.png", kPng, "image/png", false},
        // ... otherwise the requested path, not the asset that answered it.
        MappingCase{kRoot + "/assets/missing.css", kIndex, "text/css", true},
        MappingCase{kRoot + "/assets/data", "plain bytes", "text/html", false},
        // A damaged entry counts as absent and the next fallback answers.
        MappingCase{kRoot + "/guide", "<p>guide</p>", "text/html", true},
        MappingCase{kRoot + "/broken.js", kIndex, "text/javascript", true},
        // Another origin on the scheme leaves an empty path.
        MappingCase{"quelvo-app://elsewhere/assets/app-1.js", kIndex, "text/html", true},
        MappingCase{"quelvo-app://localhost.evil/assets/app-1.js", kIndex, "text/html", true},
        MappingCase{"quelvo-app://localhost:8080/assets/app-1.js", kIndex, "text/html", true}));

TEST(AssetStore, PostToAnApiPathGetsThePageDocument) {
  // The method does not change the lookup: no candidate key matches this path, so the last one,
  // the page document, answers with status 200.
  const auto response = get("/api/desktop/convert", "POST");
  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(body_text(response), kIndex);
  EXPECT_EQ(*header(response, "Content-Type"), "text/html");
  EXPECT_NE(header(response, "Content-Security-Policy"), nullptr);
}

TEST(AssetStore, EveryResponseNamesTheRequestingOrigin) {
  const AssetStore s = store();
  // These cover the page document, a script, a binary file and a path that only the fallback
  // answers.
  for (const char* path : {"/", "/assets/app-1.js", "/assets/logo.png", "/nowhere"}) {
    const auto from_page = s.serve({std::string(kOrigin) + path, "GET", "quelvo-app://localhost"});
    ASSERT_NE(header(from_page, "Access-Control-Allow-Origin"), nullptr) << path;
    EXPECT_EQ(*header(from_page, "Access-Control-Allow-Origin"), "quelvo-app://localhost");
    // The header repeats the requester's origin, port included, rather than a fixed value or a
    // wildcard.
    const auto other = s.serve({std::string(kOrigin) + path, "GET", "http://app.localhost:8787"});
    EXPECT_EQ(*header(other, "Access-Control-Allow-Origin"), "http://app.localhost:8787");
  }
  // Without a known requester the page origin is named.
  const auto unknown = s.serve({std::string(kOrigin) + "/", "GET", ""});
  EXPECT_EQ(*header(unknown, "Access-Control-Allow-Origin"), kOrigin);
}

TEST(AssetStore, PageDocumentPolicyCarriesEveryScriptHashAndItsInlineHash) {
  const auto response = get("/");
  const Policy policy = parse_policy(*header(response, "Content-Security-Policy"));
  // The configured sources come first, then the hashes shared by all documents, then the one
  // listed for "/index.html". style-src has nothing to add and stays as configured.
  const Policy expected = {
      {"default-src", {"'self'"}},
      {"style-src", {"'self'", "'unsafe-inline'"}},
      {"script-src", {"'self'", "'wasm-unsafe-eval'", "'sha256-AAA='", "'sha256-BBB='", "'sha256-III='"}},
  };
  EXPECT_EQ(policy, expected);
}

TEST(AssetStore, OtherDocumentsGetOnlyTheirOwnInlineHashes) {
  const auto response = get("/about");
  const Policy policy = parse_policy(*header(response, "Content-Security-Policy"));
  // Parsing keeps the order of kPolicy, so index 2 is script-src; the size check guards that
  // access.
  ASSERT_EQ(policy.size(), 3u);
  // "/about" is answered by "/about.html", which has no inline hashes in the table, so
  // 'sha256-III=' must be absent.
  EXPECT_EQ(policy[2].sources,
            (std::vector<std::string>{"'self'", "'wasm-unsafe-eval'", "'sha256-AAA='", "'sha256-BBB='"}));
}

TEST(AssetStore, NoncePlaceholdersGetFreshNumbersThatThePolicyAdmits) {
  const auto first = get("/nonce.html");
  const auto second = get("/nonce.html");
  const std::string body = body_text(first);
  // Neither placeholder may reach the page, so their common beginning is searched for.
  EXPECT_EQ(body.find("__QUELVO_"), std::string::npos);

  const Policy policy = parse_policy(*header(first, "Content-Security-Policy"));
  std::string script_nonce;
  std::string style_nonce;
  for (const auto& directive : policy) {
    for (const auto& source : directive.sources) {
      // A source looks like 'nonce-42' with its quotes. The number starts after 7 characters, and
      // 8 characters in all are not part of it, so a length of 10 leaves 2 digits.
      if (!source.starts_with("'nonce-")) continue;
      (directive.name == "script-src" ? script_nonce : style_nonce) = source.substr(7, source.size() - 8);
    }
  }
  // Without this check an empty number would make the searches below look for an empty nonce
  // attribute.
  ASSERT_FALSE(script_nonce.empty());
  ASSERT_FALSE(style_nonce.empty());
  // The number in the body must equal the one in the header, or the browser would block the
  // element.
  EXPECT_NE(body.find("<script nonce=\"" + script_nonce + "\""), std::string::npos);
  EXPECT_NE(body.find("<style nonce=\"" + style_nonce + "\""), std::string::npos);
  EXPECT_NE(body_text(second), body);  // a new number per response
}

TEST(AssetStore, HtmlBodiesAreDecodedAsLossyUtf8) {
  // A table of its own, declared before the store so that it is destroyed after it.
  const FixtureTable table({{"/index.html", "<p>caf\xC3\xA9 \xFF</p>"}}, {}, {});
  const AssetStore s(table.table(), std::string(kPolicy), std::string(kOrigin));
  const auto response = s.serve({std::string(kOrigin) + "/", "GET", ""});
  // The valid two-byte letter stays, and the lone FF byte becomes U+FFFD, three bytes long.
  EXPECT_EQ(body_text(response), "<p>caf\xC3\xA9 \xEF\xBF\xBD</p>");
}

TEST(AssetStore, ATableWhosePageDocumentIsDamagedSaysSo) {
  // The page document is the last fallback, so when it is damaged nothing is left to answer and
  // the result is an error.
  const FixtureTable table({{"/index.html", "", true}}, {}, {});
  const AssetStore s(table.table(), std::string(kPolicy), std::string(kOrigin));
  const auto response = s.serve({std::string(kOrigin) + "/", "GET", ""});
  EXPECT_EQ(response.status, 500);
  // The error answer carries the origin header too, so a page on another origin can still read the
  // status.
  EXPECT_NE(header(response, "Access-Control-Allow-Origin"), nullptr);
}

TEST(EmbeddedTable, EveryEntryDecodesAndThePageDocumentIsServed) {
  const AssetStore s = quelvo_desktop_lib::embedded_asset_store();
  // A reference into the store, which therefore has to stay alive for the whole test.
  const AssetTable& table = s.table();
  ASSERT_FALSE(table.entries.empty());
  // Strictly ascending, so a duplicate key fails as well as a wrong order.
  for (std::size_t i = 1; i < table.entries.size(); ++i) EXPECT_LT(table.entries[i - 1].key, table.entries[i].key);
  for (const auto& entry : table.entries) {
    // Keys begin with "/", so joining one to the origin gives a full URL.
    const auto response = s.serve({"quelvo-app://localhost" + std::string(entry.key), "GET", ""});
    // An entry that did not decode would be answered by a fallback, which shows as a different
    // size. HTML is left out of the comparison, because nonces and UTF-8 repair can change its
    // length.
    EXPECT_EQ(response.body.size(), entry.key.ends_with(".html") ? response.body.size() : entry.size) << entry.key;
  }
  const auto page = s.serve({"quelvo-app://localhost/", "GET", ""});
  ASSERT_EQ(page.status, 200);
  EXPECT_NE(body_text(page).find("id=\"app\""), std::string::npos);
  const Policy policy = parse_policy(*header(page, "Content-Security-Policy"));
  const auto script_src = std::find_if(policy.begin(), policy.end(), [](auto& d) { return d.name == "script-src"; });
  // The iterator is dereferenced at the end of the test, so script-src must exist.
  ASSERT_NE(script_src, policy.end());
  std::size_t scripts = 0;
  // Each comparison adds 0 or 1, which counts the script files.
  for (const auto& entry : table.entries) scripts += entry.key.ends_with(".js") || entry.key.ends_with(".mjs");
  // 'self', 'wasm-unsafe-eval', one hash per script file, and the inline start-up script.
  EXPECT_EQ(script_src->sources.size(), 2 + scripts + 1);
}

}  // namespace
}  // namespace quelvo::assets
