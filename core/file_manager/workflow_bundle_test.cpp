/*
 * Compares the generated script, both property lists and the status key with their full expected
 * text. The tests share one action and one executable, chosen so that shell and XML escaping both
 * have something to change. Because the comparison is exact, a different key order, indentation or
 * final line break fails as well. An intended change to the generated text therefore needs the
 * same change in the expected text here.
 */
#include "core/file_manager/workflow_bundle.hpp"

#include <gtest/gtest.h>

namespace quillmere::file_manager {
namespace {

// A collection whose name needs XML escaping, and an executable whose path
// needs shell escaping.
const FinderAction kAction = finder_actions({{"c-7", "Tees & <Mugs> \"A\""}})[1];
// The path holds each of the four characters that the shell escaping handles, plus spaces, which
// it leaves alone. As a raw string it contains the single backslash before "b" exactly as written.
const std::string kExecutable = R"(/Apps/Q "1" $HOME `x` \b/quillmere-desktop)";

TEST(WorkflowBundle, ScriptEscapesTheExecutableForTheShell) {
  // In the expected text each quote, dollar sign and backquote of the path gains one backslash,
  // and the path's own backslash is doubled. The C++ literal adds its own layer, so "\\\\b" stands
  // for the two backslashes in the script. The quotes around APP's value belong to the script and
  // stay bare.
  EXPECT_EQ(workflow_script(kAction, kExecutable),
            "APP=\"/Apps/Q \\\"1\\\" \\$HOME \\`x\\` \\\\b/quillmere-desktop\"\n"
            "for f in \"$@\"; do\n"
            "  \"$APP\" --run-collection c-7 \"$f\" >/dev/null 2>&1 &\n"
            "done\n"
            "wait\n");
}

// Covers the label in both places where it is written, as bundle name and as menu title. The name
// Tees & <Mugs> "A" must appear there with all four XML entities. The identifier is built from the
// collection id "c-7" and so needs no escaping.
TEST(WorkflowBundle, InfoPlistBytes) {
  // The raw string starts right at the XML declaration and ends after the line break that follows
  // the closing plist tag. Its indentation must stay as tabs, so an editor that turns them into
  // spaces would break the comparison.
  EXPECT_EQ(workflow_info_plist(kAction),
            R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
	<key>CFBundleDevelopmentRegion</key>
	<string>en_US</string>
	<key>CFBundleIdentifier</key>
	<string>app.quillmere.desktop.quickaction.render-with-collection-c-7</string>
	<key>CFBundleName</key>
	<string>Quillmere - Render with Tees &amp; &lt;Mugs&gt; &quot;A&quot;</string>
	<key>CFBundleShortVersionString</key>
	<string>1.0</string>
	<key>NSServices</key>
	<array>
		<dict>
			<key>NSMenuItem</key>
			<dict>
				<key>default</key>
				<string>Quillmere - Render with Tees &amp; &lt;Mugs&gt; &quot;A&quot;</string>
			</dict>
			<key>NSMessage</key>
			<string>runWorkflowAsService</string>
			<key>NSRequiredContext</key>
			<dict>
				<key>NSApplicationIdentifier</key>
				<string>com.apple.finder</string>
			</dict>
			<key>NSSendFileTypes</key>
			<array>
				<string>public.item</string>
			</array>
		</dict>
	</array>
</dict>
</plist>
)");
}

// Shows both escapings applied to the same script. The path's quoted 1 is \"1\" after the shell
// step and \&quot;1\&quot; in the document, while \$HOME passes through the XML step unchanged.
// The redirection's ">" and "&" become entities too.
TEST(WorkflowBundle, DocumentBytes) {
  // The script's lines start at the left edge because its text is copied without indentation;
  // added tabs would become part of the script. The closing string tag stands on its own line
  // since the script ends with a line break. The empty "source" text is written as an open and
  // close tag, unlike empty dictionaries and arrays, which have a short form.
  EXPECT_EQ(workflow_document(kAction, kExecutable),
            R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
	<key>AMApplicationBuild</key>
	<string>528</string>
	<key>AMApplicationVersion</key>
	<string>2.10</string>
	<key>AMDocumentVersion</key>
	<string>2</string>
	<key>actions</key>
	<array>
		<dict>
			<key>action</key>
			<dict>
				<key>AMAccepts</key>
				<dict>
					<key>container</key>
					<string>List</string>
					<key>optional</key>
					<true/>
					<key>types</key>
					<array>
						<string>com.apple.cocoa.string</string>
					</array>
				</dict>
				<key>AMActionVersion</key>
				<string>2.0.3</string>
				<key>AMApplication</key>
				<array>
					<string>Automator</string>
				</array>
				<key>AMParameterProperties</key>
				<dict>
					<key>COMMAND_STRING</key>
					<dict/>
					<key>CheckedForUserDefaultShell</key>
					<dict/>
					<key>inputMethod</key>
					<dict/>
					<key>shell</key>
					<dict/>
					<key>source</key>
					<dict/>
				</dict>
				<key>AMProvides</key>
				<dict>
					<key>container</key>
					<string>List</string>
					<key>types</key>
					<array>
						<string>com.apple.cocoa.string</string>
					</array>
				</dict>
				<key>ActionBundlePath</key>
				<string>/System/Library/Automator/Run Shell Script.action</string>
				<key>ActionName</key>
				<string>Run Shell Script</string>
				<key>ActionParameters</key>
				<dict>
					<key>COMMAND_STRING</key>
					<string>APP=&quot;/Apps/Q \&quot;1\&quot; \$HOME \`x\` \\b/quillmere-desktop&quot;
for f in &quot;$@&quot;; do
  &quot;$APP&quot; --run-collection c-7 &quot;$f&quot; &gt;/dev/null 2&gt;&amp;1 &amp;
done
wait
</string>
					<key>CheckedForUserDefaultShell</key>
					<true/>
					<key>inputMethod</key>
					<integer>1</integer>
					<key>shell</key>
					<string>/bin/zsh</string>
					<key>source</key>
					<string></string>
				</dict>
				<key>BundleIdentifier</key>
				<string>com.apple.RunShellScript</string>
				<key>CFBundleVersion</key>
				<string>2.0.3</string>
				<key>CanShowSelectedItemsWhenRun</key>
				<false/>
				<key>CanShowWhenRun</key>
				<true/>
				<key>Category</key>
				<array>
					<string>AMCategoryUtilities</string>
				</array>
				<key>Class Name</key>
				<string>RunShellScriptAction</string>
				<key>InputUUID</key>
				<string>5E2F4C1A-0001-4000-8000-5245414459A1</string>
				<key>Keywords</key>
				<array>
					<string>Shell</string>
				</array>
				<key>OutputUUID</key>
				<string>5E2F4C1A-0002-4000-8000-5245414459A2</string>
				<key>UUID</key>
				<string>5E2F4C1A-0003-4000-8000-5245414459A3</string>
				<key>UnlocalizedApplications</key>
				<array>
					<string>Automator</string>
				</array>
				<key>arguments</key>
				<dict>
					<key>0</key>
					<dict>
						<key>default value</key>
						<integer>0</integer>
						<key>name</key>
						<string>inputMethod</string>
						<key>required</key>
						<string>0</string>
						<key>type</key>
						<string>0</string>
						<key>uuid</key>
						<string>0</string>
					</dict>
				</dict>
				<key>isViewVisible</key>
				<integer>1</integer>
			</dict>
		</dict>
	</array>
	<key>connectors</key>
	<dict/>
	<key>workflowMetaData</key>
	<dict>
		<key>applicationBundleIDsByPath</key>
		<dict/>
		<key>applicationPaths</key>
		<array/>
		<key>inputTypeIdentifier</key>
		<string>com.apple.Automator.fileSystemObject</string>
		<key>outputTypeIdentifier</key>
		<string>com.apple.Automator.nothing</string>
		<key>presentationMode</key>
		<integer>15</integer>
		<key>processesInput</key>
		<integer>0</integer>
		<key>serviceInputTypeIdentifier</key>
		<string>com.apple.Automator.fileSystemObject</string>
		<key>serviceOutputTypeIdentifier</key>
		<string>com.apple.Automator.nothing</string>
		<key>serviceProcessesInput</key>
		<integer>0</integer>
		<key>systemImageName</key>
		<string>NSActionTemplate</string>
		<key>useAutomaticInputType</key>
		<integer>0</integer>
		<key>workflowTypeIdentifier</key>
		<string>com.apple.Automator.servicesMenu</string>
	</dict>
</dict>
</plist>
)");
}

// Guards the difference between this key and the property lists: the same label appears here with
// a plain "&", "<", ">" and double quotes. Running it through xml_escape would make the key differ
// from the expected text.
TEST(WorkflowBundle, ServicesStatusKeyKeepsTheLabelUnescaped) {
  // The label itself contains " - ", the same text that separates the three parts, so the key
  // cannot be split on that text to get the parts back.
  EXPECT_EQ(services_status_key(kAction),
            "app.quillmere.desktop.quickaction.render-with-collection-c-7 - Quillmere - Render with Tees & <Mugs> "
            "\"A\" - runWorkflowAsService");
}

}  // namespace
}  // namespace quillmere::file_manager
