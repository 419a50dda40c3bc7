#include "shell/commands/collections_commands.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/test_support/temp_dir.hpp"
#include "shell/testing/test_services.hpp"

namespace quillmere::shell {
namespace {

using namespace std::chrono_literals;

class CollectionsCommandsTest : public ::testing::Test, protected testing::TestServices<> {
 protected:
  CollectionsCommandsTest() { register_collections_commands(registry, services); }

  CommandReply call(std::string_view name, const Json& args) { return dispatcher.dispatch_and_wait(name, args.dump()); }
  CommandReply edit(const Json& request) {
    return call("edit_collections", {{"libraryRoot", library.path().string()}, {"edit", request}});
  }
  std::string stored() { return test::read_file(library / "collections.json"); }
  std::size_t change_events() {
    std::size_t count = 0;
    while (auto message = main_window->next(10ms)) {
      EXPECT_EQ(message->json, R"({"event":"collections-changed","payload":null})");
      ++count;
    }
    return count;
  }

  test::TempDir library;
  std::shared_ptr<EventStream> main_window = events.subscribe("main");
};

TEST_F(CollectionsCommandsTest, EditsWriteTheNormalisedFileOnlyWhenSomethingChanged) {
  std::ofstream(library / "collections.json")
      << R"({"version":1,"collections":[{"id":"b","name":"Shirts","psds":["./Tees//a.psd","x/../y.psd"]},)"
         R"({"id":"a","name":" shirts ","psds":[]}]})";

  const CommandReply created = edit({{"op", "create"}, {"name", " Mugs "}, {"psds", {"m\\1.psd"}}});
  ASSERT_EQ(created.kind, CommandReply::Kind::Value) << created.text;
  EXPECT_EQ(created.value["message"], "Created \"Mugs\". Drag mockups onto it to fill it.");
  EXPECT_EQ(created.value["changed"], true);
  ASSERT_EQ(created.value["collections"].size(), 2u);
  const Json& mugs = created.value["collections"][0];  // listed by name
  EXPECT_EQ(mugs["name"], "Mugs");
  EXPECT_EQ(mugs["psds"], Json::array({"m/1.psd"}));
  const std::string id = mugs["id"].get<std::string>();
  EXPECT_EQ(mugs["colour"].get<std::string>().size(), 7u);
  EXPECT_EQ(stored(),
            "{\n  \"version\": 1,\n  \"collections\": [\n"
            "    {\n      \"id\": \"b\",\n      \"name\": \"Shirts\",\n"
            "      \"psds\": [\n        \"Tees/a.psd\"\n      ]\n    },\n"
            "    {\n      \"id\": \"" +
                id +
                "\",\n      \"name\": \"Mugs\",\n"
                "      \"psds\": [\n        \"m/1.psd\"\n      ]\n    }\n  ]\n}\n");
  EXPECT_EQ(change_events(), 1u);

  const std::string before = stored();
  const CommandReply again = edit({{"op", "addPsds"}, {"id", "b"}, {"psds", {"TEES/A.psd"}}});
  ASSERT_EQ(again.kind, CommandReply::Kind::Value) << again.text;
  EXPECT_EQ(again.value["message"], "Already in \"Shirts\".");
  EXPECT_EQ(again.value["changed"], false);
  EXPECT_EQ(change_events(), 0u);

  const CommandReply refused = edit({{"op", "rename"}, {"id", id}, {"name", "SHIRTS"}});
  EXPECT_EQ(refused.kind, CommandReply::Kind::Failed);
  EXPECT_EQ(refused.text, "A collection named \"SHIRTS\" already exists.");
  EXPECT_EQ(stored(), before);
  EXPECT_EQ(change_events(), 0u);

  const CommandReply loaded = call("load_collections", {{"libraryRoot", library.path().string()}});
  ASSERT_EQ(loaded.kind, CommandReply::Kind::Value) << loaded.text;
  EXPECT_EQ(
      loaded.value,
      (Json{{"version", 1},
            {"collections",
             Json::array(
                 {mugs, Json{{"id", "b"}, {"name", "Shirts"}, {"psds", {"Tees/a.psd"}}, {"colour", "#2b9be0"}}})}}));
}

TEST_F(CollectionsCommandsTest, BadRequestsAndBadFilesChangeNothing) {
  EXPECT_EQ(call("load_collections", {{"libraryRoot", "  "}}).value,
            (Json{{"version", 1}, {"collections", Json::array()}}));
  EXPECT_EQ(call("load_collections", {{"libraryRoot", library.path().string()}}).value["collections"], Json::array());

  const CommandReply unknown = edit({{"op", "merge"}});
  EXPECT_EQ(unknown.kind, CommandReply::Kind::BadRequest);
  EXPECT_NE(unknown.text.find("`op` must be one of `create`, `rename`, `delete`, `addPsds`, `removePsds`, "
                              "`replacePath`, `removePaths`"),
            std::string::npos)
      << unknown.text;
  EXPECT_NE(edit({{"op", "addPsds"}, {"id", "a"}}).text.find("missing `psds` for `addPsds`"), std::string::npos);
  EXPECT_NE(edit({{"op", "create"}, {"name", "x"}, {"psds", {1}}}).text.find("`psds` must be a list of strings"),
            std::string::npos);
  EXPECT_EQ(edit({{"op", "delete"}, {"id", "gone"}}).text, "That collection no longer exists.");
  EXPECT_FALSE(std::filesystem::exists(library / "collections.json"));

  std::ofstream(library / "collections.json") << R"({"version":1,"collections":[)";
  const CommandReply broken = edit({{"op", "create"}, {"name", "x"}});
  EXPECT_EQ(broken.kind, CommandReply::Kind::Failed);
  EXPECT_EQ(broken.text.rfind("collections.json is not valid JSON (", 0), 0u) << broken.text;
  EXPECT_EQ(stored(), R"({"version":1,"collections":[)");
  EXPECT_EQ(call("load_collections", {{"libraryRoot", library.path().string()}}).text, broken.text);

  const CommandReply no_root =
      call("edit_collections", {{"libraryRoot", " "}, {"edit", {{"op", "create"}, {"name", "x"}}}});
  EXPECT_EQ(no_root.text, "Choose a library folder before saving collections.");
  EXPECT_EQ(change_events(), 0u);
}

}  // namespace
}  // namespace quillmere::shell
