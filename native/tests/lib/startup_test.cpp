/*
 * Checks the start-up path: a job run on a thread with a chosen stack size, then the context that
 * build_context makes from the embedded assets. The thread tests read the outcome that
 * run_on_sized_thread returns, covering success, a job that throws and a thread that cannot be
 * created. The context tests look at the window settings, ask the access rule about single
 * commands and send requests through serve.
 */
#include <gtest/gtest.h>
#include <pthread.h>

#include <stdexcept>

#include "framework/app/app.hpp"
#include "lib/embedded_assets.hpp"
#include "lib/build_context.hpp"
#include "lib/context_thread.hpp"

using namespace quelvo_desktop_lib;

TEST(ContextThread, RunsTheJobOnAThreadWithAnEightMebibyteStack) {
  std::size_t stack = 0;
  // The job writes to a local variable by reference, so the call must not return before the job
  // has ended.
  auto run = run_on_sized_thread(
      [&] {
        pthread_attr_t attr;
        // This fills attr with the attributes of the running thread, and attr must be destroyed
        // after use.
        pthread_getattr_np(pthread_self(), &attr);
        pthread_attr_getstacksize(&attr, &stack);
        pthread_attr_destroy(&attr);
      },
      kContextThreadStack, "build-context");
  EXPECT_EQ(run.outcome, ThreadOutcome::Finished);
  // 8 * 1024 * 1024 = 8388608.
  EXPECT_EQ(kContextThreadStack, 8388608u);
  // The system may give more stack than was asked for, so only the lower bound is checked.
  EXPECT_GE(stack, kContextThreadStack);
}

TEST(ContextThread, AJobThatThrowsIsReportedAsCrashed) {
  // An exception that leaves a thread's function ends the process, so it has to be caught on that
  // thread and turned into an outcome.
  auto run = run_on_sized_thread([] { throw std::runtime_error("boom"); }, kContextThreadStack, "build-context");
  EXPECT_EQ(run.outcome, ThreadOutcome::Crashed);
}

TEST(ContextThread, AnImpossibleStackIsACreationFailureWithTheSystemText) {
  auto run = run_on_sized_thread([] {}, 1, "build-context");  // below PTHREAD_STACK_MIN
  EXPECT_EQ(run.outcome, ThreadOutcome::CreateFailed);
  // The error text accompanies a failed creation, where no job ran that could explain itself.
  EXPECT_FALSE(run.error.empty());
}

TEST(BuildContext, DeclaresTheMainWindowSettingsAndGrant) {
  auto context = build_context(embedded_asset_store(), std::make_shared<quelvo::plugins::fs::RuntimeScope>());
  // Asserted first because windows[0] is read next.
  ASSERT_EQ(context.config.windows.size(), 1u);
  const auto& main = context.config.windows[0];
  EXPECT_EQ(main.label, "main");
  EXPECT_EQ(main.title, "qUELVo Desktop");
  EXPECT_EQ(main.width, 1360);
  EXPECT_EQ(main.height, 900);
  EXPECT_EQ(main.min_width, 900);
  EXPECT_EQ(main.min_height, 600);
  EXPECT_EQ(context.config.identifier, "io.quelvo.desktop");
  EXPECT_EQ(context.config.default_icon.pixels.size(), 4096u);
  EXPECT_EQ(context.config.plugin_settings["deep-link"]["desktop"]["schemes"], nlohmann::json::array({"quelvo"}));

  // The grant: "main" on the app origin may open links; other windows and origins may not.
  const auto origin = quelvo::config::kAppOrigin;
  // access returns the reason for a refusal, so an empty result means the command is allowed and
  // EXPECT_TRUE below means refused.
  EXPECT_FALSE(context.access("shell:open", "main", origin));
  EXPECT_FALSE(context.access("webview:create-webview-window", "main", origin));
  EXPECT_TRUE(context.access("shell:open", "viewer-1", origin));
  EXPECT_TRUE(context.access("event:listen", "viewer-1", origin));
  // The label alone is not enough: "main" is refused once its page comes from another origin.
  EXPECT_TRUE(context.access("shell:open", "main", "https://app.localhost"));
  auto refused = context.access("dialog:message", "main", origin);
  ASSERT_TRUE(refused);
  EXPECT_NE(refused->find("dialog:message"), std::string::npos);
}

TEST(BuildContext, ServesTheAppOriginFromTheEmbeddedAssets) {
  auto context = build_context(embedded_asset_store(), std::make_shared<quelvo::plugins::fs::RuntimeScope>());
  quelvo::framework::SchemeRequest request;
  request.uri = std::string(quelvo::config::kAppOrigin) + "/";
  request.method = "GET";
  request.page_origin = std::string(quelvo::config::kAppOrigin);
  auto page = context.serve(request);
  EXPECT_EQ(page.status, 200);
  const std::string body(page.body.begin(), page.body.end());
  EXPECT_NE(body.find("<div id=\"app\">"), std::string::npos);
  bool has_policy = false;
  // The flag collects over all headers, so the position of the policy header does not matter.
  for (const auto& [name, value] : page.headers) has_policy |= name == "Content-Security-Policy";
  EXPECT_TRUE(has_policy);

  // The local-file route is answered by its checks, never by the page: here from no window.
  request.uri = std::string(quelvo::config::kAppOrigin) + "/local-file?path=%2Fetc%2Fhostname";
  // The request object is reused, so its method and page origin still hold the values of the first
  // request; even with these and the header, the answer is 403.
  request.headers = {{"Quelvo-Read-File", "1"}};
  auto file = context.serve(request);
  EXPECT_EQ(file.status, 403);
  EXPECT_FALSE(file.stream);
  // Unknown paths can fall back to the page document, so the body is checked for its markup too.
  EXPECT_EQ(std::string(file.body.begin(), file.body.end()).find("<div"), std::string::npos);
}
