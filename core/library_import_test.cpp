/*
 * Exercises planning and importing against real folders in a temporary directory: sources are
 * written below `base`, the library sits at base/lib, and results are compared as whole paths and
 * whole error texts. Planning tests pass through the fixture's plan and then mostly through
 * summary, which flattens a plan into lines of text. The execution test hands planned items to
 * import_library_item, some of them altered first, so it depends on planning working. Template
 * sets and in-memory images are tested without a plan.
 */
#include "core/library_import.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "core/fs_paths.hpp"
#include "core/test_support/temp_dir.hpp"

namespace quillmere {
namespace {

// The parent folders come first because an ofstream does not create them. The default content is
// one byte, which is where the sizeBytes of 1 in the JSON check comes from.
void write(const fs::path& path, const std::string& bytes = "x") {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

struct ImportFixture {
  ImportFixture() {
    // Expected paths are built from `base`, so links in the temporary path are resolved here once.
    // Otherwise a result given in canonical form would differ in text from the expected path.
    base = fs::canonical(scratch.path());
    root = base / "lib";
    create_library_folders(root);
  }
  // Uses EXPECT rather than ASSERT because ASSERT needs a function returning void. A failed plan
  // is recorded and comes back empty, so callers that index into `items` or `rejected` must check
  // the size first.
  LibraryImportPlanDto plan(std::vector<std::string> sources, std::optional<ImportTarget> destination = std::nullopt) {
    auto planned = prepare_library_import(root.string(), sources, destination);
    EXPECT_TRUE(planned.ok()) << planned.error();
    return planned.ok() ? planned.value() : LibraryImportPlanDto{};
  }
  test::TempDir scratch;
  fs::path base, root;
};

// Items are listed before rejections whatever the order of the sources, so these lines fix the
// order within each list but not between the two.
std::vector<std::string> summary(const LibraryImportPlanDto& plan) {
  std::vector<std::string> lines;
  for (const auto& item : plan.items)
    lines.push_back(std::string(import_target_text(item.library)) + " " + item.destinationSetName + "/" +
                    (item.destinationSubfolder.empty() ? "" : item.destinationSubfolder + "/") + item.name);
  for (const auto& rejection : plan.rejected) lines.push_back("rejected " + rejection.path + ": " + rejection.error);
  return lines;
}

// Covers the naming rules in one plan. "Shirts" is free in Mockups, so a.psd keeps it. Designs
// already holds "Shirts", so the images of drop1 go to "Shirts-2", and drop2, a separate source of
// the same name, gets "Shirts-3" because the plan itself has taken "Shirts-2".
TEST(LibraryImport, PlansSetsPerLibraryWithFreeNames) {
  ImportFixture f;
  fs::create_directories(f.root / "Designs/Shirts");
  write(f.base / "drop1/Shirts/a.psd");
  write(f.base / "drop1/Shirts/b.png");
  write(f.base / "drop1/Shirts/inner/c.PNG");
  write(f.base / "drop2/Shirts/d.png");
  write(f.base / "drop3/Shirts/notes.txt");
  fs::create_directories(f.base / "empty");
  // The parent folder's name is three spaces, which cannot serve as a set name, so the loose file
  // is expected in the set "Imported".
  write(f.base / "   /loose.jpg");
  // The third source, a.psd, was already reached through drop1/Shirts. It must add neither a
  // second item nor a rejection.
  const auto plan =
      f.plan({(f.base / "drop1/Shirts").string(), (f.base / "drop2/Shirts").string(),
              (f.base / "drop1/Shirts/a.psd").string(), (f.base / "drop3/Shirts").string(), (f.base / "empty").string(),
              (f.base / "   /loose.jpg").string(), (f.base / "missing").string(), (f.root / "Designs").string()});
  EXPECT_EQ(summary(plan),
            (std::vector<std::string>{
                "mockups Shirts/a.psd",
                "designs Shirts-2/b.png",
                "designs Shirts-2/inner/c.PNG",
                "designs Shirts-3/d.png",
                "designs Imported/loose.jpg",
                "rejected " + (f.base / "drop3/Shirts/notes.txt").string() +
                    ": Unsupported file type: only PSD mockups and PNG, JPG, JPEG, WEBP or SVG designs are added",
                "rejected " + (f.base / "empty").string() + ": Folder contains no PSD mockups or design images",
                "rejected " + (f.base / "missing").string() + ": Import source does not exist",
                "rejected " + (f.root / "Designs").string() + ": Import source is already inside the library root",
            }));
  // Compares the whole dumped text, so renaming or reordering the keys of an item breaks this
  // check.
  EXPECT_EQ(
      to_json(plan.items[0]).dump(),
      R"({"sourcePath":")" + (f.base / "drop1/Shirts/a.psd").string() +
          R"(","name":"a.psd","library":"mockups","destinationSetName":"Shirts","destinationSubfolder":"","sizeBytes":1})");
}

// With this destination a file already in Designs is a valid source, although it lies inside the
// library root; a file already in "Mockup images" is not. The accepted image takes its set name
// from its folder, "set", which exists in the destination and so becomes "set-2".
TEST(LibraryImport, MockupImagesDestination) {
  ImportFixture f;
  write(f.root / "Designs/set/design.png");
  write(f.root / "Mockup images/set/photo.png");
  write(f.base / "drop/a.psd");
  const auto plan = f.plan({(f.root / "Designs/set/design.png").string(),
                            (f.root / "Mockup images/set/photo.png").string(), (f.base / "drop/a.psd").string()},
                           ImportTarget::MockupImages);
  EXPECT_EQ(summary(plan),
            (std::vector<std::string>{
                "mockup-images set-2/design.png",
                "rejected " + (f.root / "Mockup images/set/photo.png").string() +
                    ": Import source is already inside the library root",
                "rejected " + (f.base / "drop/a.psd").string() +
                    ": Unsupported file type: only PSD mockups and PNG, JPG, JPEG, WEBP or SVG designs are added",
            }));
}

// The source lists are empty, which shows that a bad root fails the whole plan even when there is
// nothing to import, instead of giving a plan with rejections.
TEST(LibraryImport, RootChecksFailThePlan) {
  ImportFixture f;
  write(f.base / "file");
  EXPECT_EQ(prepare_library_import((f.base / "none").string(), {}, std::nullopt).error(),
            "Library root does not exist");
  EXPECT_EQ(prepare_library_import((f.base / "file").string(), {}, std::nullopt).error(),
            "Library root is not a directory");
}

TEST(LibraryImport, ExecutingItems) {
  ImportFixture f;
  write(f.base / "drop/Set/art.png", "art");
  auto plan = f.plan({(f.base / "drop/Set").string()});
  // Must stop the test here on a mismatch, since the lines below read items[0].
  ASSERT_EQ(plan.items.size(), 1u);
  auto copied = import_library_item(f.root.string(), plan.items[0]);
  ASSERT_TRUE(copied.ok()) << copied.error();
  EXPECT_EQ(copied.value(), (f.root / "Designs/Set/art.png").string());
  // Running the same item again reuses its set and renames the file, so art.png is kept and the
  // copy becomes art-2.png. Only planning looks for a free set name.
  EXPECT_EQ(import_library_item(f.root.string(), plan.items[0]).value(), (f.root / "Designs/Set/art-2.png").string());

  // One altered item and the error it must give. The lambdas capture nothing, which is what lets
  // them convert to the plain function pointer.
  struct Case {
    const char* name;
    void (*change)(LibraryImportItemDto&);
    std::string error;
  };
  const Case cases[] = {
      {"set name ..", [](LibraryImportItemDto& i) { i.destinationSetName = ".."; },
       "Import destination set name is unsafe"},
      {"set name with a slash", [](LibraryImportItemDto& i) { i.destinationSetName = "a/b"; },
       "Import destination set name is unsafe"},
      {"empty set name", [](LibraryImportItemDto& i) { i.destinationSetName = ""; },
       "Import destination set name is unsafe"},
      {"subfolder with ..", [](LibraryImportItemDto& i) { i.destinationSubfolder = "a/../.."; },
       "Import destination subfolder is unsafe"},
      {"PSD library for an image", [](LibraryImportItemDto& i) { i.library = ImportTarget::Mockups; },
       "Import source is not a PSD mockup"},
  };
  for (const auto& c : cases) {
    // A fresh copy per case keeps one case's change from leaking into the next.
    LibraryImportItemDto item = plan.items[0];
    c.change(item);
    auto refused = import_library_item(f.root.string(), item);
    ASSERT_FALSE(refused.ok()) << c.name;
    EXPECT_EQ(refused.error(), c.error) << c.name;
  }
  LibraryImportItemDto item = plan.items[0];
  // Empty segments are dropped and the backslash counts as a separator, so this text becomes
  // deep/er. That folder is new, hence the file keeps the name art.png.
  item.destinationSubfolder = "//deep\\er//";
  EXPECT_EQ(import_library_item(f.root.string(), item).value(), (f.root / "Designs/Set/deep/er/art.png").string());

  // A set folder that is a link leading out of the library takes nothing.
  fs::create_directories(f.base / "outside");
  fs::create_symlink(f.base / "outside", f.root / "Designs/Linked");
  LibraryImportItemDto linked = plan.items[0];
  linked.destinationSetName = "Linked";
  // The subfolder does not exist yet, so the escape has to be noticed before folders are created.
  // The emptiness check below would catch a stray "new" left behind the link.
  linked.destinationSubfolder = "new";
  EXPECT_EQ(import_library_item(f.root.string(), linked).error(), "Import destination escapes the library root");
  EXPECT_TRUE(fs::is_empty(f.base / "outside"));
}

// A file whose name is not UTF-8 is refused by name, never dropped silently.
TEST(LibraryImport, NamesThatAreNotUtf8AreListedAsRefused) {
  ImportFixture f;
  write(f.base / "drop/Set/art.png", "art");
  // The byte 0xFF never occurs in UTF-8. The hex escape ends at the dot, which is not a hex digit.
  // The file system must accept such names, as Linux ones commonly do.
  const std::string bad = "bad\xff.png";
  write(f.base / "drop/Set" / bad, "x");
  write(f.base / ("loose\xfe.png"), "x");
  // One bad name is found while walking a folder and the other is given directly as a source; both
  // must be reported. The valid art.png beside the first is still planned.
  auto plan = f.plan({(f.base / "drop/Set").string(), (f.base / "loose\xfe.png").string()});
  ASSERT_EQ(plan.items.size(), 1u);
  ASSERT_EQ(plan.rejected.size(), 2u);
  EXPECT_EQ(plan.rejected[0].error, "File name is not valid UTF-8");
  EXPECT_EQ(plan.rejected[1].path, (f.base / "loose\xfe.png").string());
  EXPECT_EQ(plan.rejected[1].error, "File name is not valid UTF-8");
}

TEST(LibraryImport, TemplateSets) {
  ImportFixture f;
  const fs::path mockups = f.root / "Mockups";
  fs::create_directories(mockups / "Shirts");
  write(f.base / "drop/Shirts/front.psd");
  write(f.base / "drop/Shirts/.hidden");
  write(f.base / "drop/Shirts/views/back.psd");
  // The link points to the parent of the source, so following it while copying would lead back
  // into the source itself.
  fs::create_symlink(f.base / "drop", f.base / "drop/Shirts/loop");
  auto set = import_template_set(mockups.string(), (f.base / "drop/Shirts").string());
  ASSERT_TRUE(set.ok()) << set.error();
  EXPECT_EQ(set.value().name, "Shirts-2");
  // The two files are front.psd and views/back.psd. The hidden file is copied too, as the next
  // check shows, but the listing rules leave it out of the returned record.
  ASSERT_EQ(set.value().files.size(), 2u);
  EXPECT_TRUE(fs::exists(mockups / "Shirts-2/.hidden"));
  EXPECT_FALSE(fs::exists(mockups / "Shirts-2/loop"));

  EXPECT_EQ(import_template_set(mockups.string(), (mockups / "Shirts").string()).error(),
            "Import source is already inside the library root");
  // A source that holds the library would be copied into itself: refused.
  EXPECT_EQ(import_template_set(mockups.string(), f.base.string()).error(), "Import source contains the library root");
  EXPECT_EQ(import_template_set(mockups.string(), (f.base / "none").string()).error(), "Import source does not exist");
  EXPECT_EQ(import_template_set(mockups.string(), (f.base / "drop/Shirts/front.psd").string()).error(),
            "Import source is not a directory");
}

TEST(LibraryImport, StoringImageBytes) {
  ImportFixture f;
  EXPECT_EQ(store_mockup_image_bytes(f.root.string(), "photo.png", "a").value(),
            (f.root / "Mockup images/Imported/photo.png").string());
  EXPECT_EQ(store_mockup_image_bytes(f.root.string(), "photo.png", "b").value(),
            (f.root / "Mockup images/Imported/photo-2.png").string());
  // The second store under the same name must not have overwritten the first file.
  EXPECT_EQ(test::read_file(f.root / "Mockup images/Imported/photo.png"), "a");
  // The extension here is a supported one, so it is the path part in the name that gets refused.
  EXPECT_EQ(store_mockup_image_bytes(f.root.string(), "../x.png", "a").error(),
            "Import destination set name is unsafe");
  EXPECT_EQ(store_mockup_image_bytes(f.root.string(), "x.gif", "a").error(), "Not a supported mockup image");
}

}  // namespace
}  // namespace quillmere
