/*
 * Generates the two property lists of a Quick Action bundle and the shell script inside one of
 * them. workflow_document calls workflow_script, places the result in the action built by
 * run_shell_script_action, and passes the whole tree to plist_document. workflow_info_plist
 * describes the menu entry separately, and both texts depend only on their arguments. Dictionary
 * entries are written in the order listed here, so reordering them changes the output bytes.
 */
#include "core/file_manager/workflow_bundle.hpp"

#include "core/file_manager/plist_text.hpp"

namespace quillmere::file_manager {
namespace {

// Wraps one text in an array, for keys whose value is a list even when it has a single item.
PlistValue string_list(std::string text) {
  return plist_array({plist_string(std::move(text))});
}

// Builds the Automator action that runs the script. The script arrives already escaped for the
// shell and goes in as plain text, because XML escaping is done when the document is written. The
// UUIDs are constants, so that two runs with the same script give equal output.
PlistValue run_shell_script_action(const std::string& script) {
  // Each call gives a dictionary without entries, which is written as "<dict/>".
  const auto empty = [] { return plist_dict({}); };
  return plist_dict({
      {"AMAccepts", plist_dict({{"container", plist_string("List")},
                                {"optional", plist_bool(true)},
                                {"types", string_list("com.apple.cocoa.string")}})},
      {"AMActionVersion", plist_string("2.0.3")},
      {"AMApplication", string_list("Automator")},
      {"AMParameterProperties", plist_dict({{"COMMAND_STRING", empty()},
                                            {"CheckedForUserDefaultShell", empty()},
                                            {"inputMethod", empty()},
                                            {"shell", empty()},
                                            {"source", empty()}})},
      {"AMProvides",
       plist_dict({{"container", plist_string("List")}, {"types", string_list("com.apple.cocoa.string")}})},
      {"ActionBundlePath", plist_string("/System/Library/Automator/Run Shell Script.action")},
      {"ActionName", plist_string("Run Shell Script")},
      {"ActionParameters", plist_dict({{"COMMAND_STRING", plist_string(script)},
                                       {"CheckedForUserDefaultShell", plist_bool(true)},
                                       {"inputMethod", plist_integer(1)},
                                       {"shell", plist_string("/bin/zsh")},
                                       {"source", plist_string("")}})},
      {"BundleIdentifier", plist_string("com.apple.RunShellScript")},
      {"CFBundleVersion", plist_string("2.0.3")},
      {"CanShowSelectedItemsWhenRun", plist_bool(false)},
      {"CanShowWhenRun", plist_bool(true)},
      {"Category", string_list("AMCategoryUtilities")},
      {"Class Name", plist_string("RunShellScriptAction")},
      {"InputUUID", plist_string("5E2F4C1A-0001-4000-8000-5245414459A1")},
      {"Keywords", string_list("Shell")},
      {"OutputUUID", plist_string("5E2F4C1A-0002-4000-8000-5245414459A2")},
      {"UUID", plist_string("5E2F4C1A-0003-4000-8000-5245414459A3")},
      {"UnlocalizedApplications", string_list("Automator")},
      {"arguments", plist_dict({{"0", plist_dict({{"default value", plist_integer(0)},
                                                  {"name", plist_string("inputMethod")},
                                                  {"required", plist_string("0")},
                                                  {"type", plist_string("0")},
                                                  {"uuid", plist_string("0")}})}})},
      {"isViewVisible", plist_integer(1)},
  });
}

}  // namespace

std::string shell_double_quote_escape(std::string_view text) {
  std::string escaped;
  escaped.reserve(text.size());
  for (const char c : text) {
    // A shell still acts on these four characters between double quotes. The added backslash makes
    // them literal, so $HOME becomes \$HOME and a single backslash becomes two. Other characters,
    // spaces included, need only the surrounding quotes.
    if (c == '\\' || c == '"' || c == '$' || c == '`') escaped += '\\';
    escaped += c;
  }
  return escaped;
}

std::string workflow_script(const FinderAction& action, std::string_view executable) {
  // The executable and each selected path are quoted and stay one word even with spaces in them.
  // The arguments are left unquoted so that the shell splits them: "--run-collection c-7" arrives
  // as an option and its value. The "&" lets the loop go on without waiting for each start, and
  // the final wait keeps the script alive until the started processes have ended.
  return "APP=\"" + shell_double_quote_escape(executable) +
         "\"\n"
         "for f in \"$@\"; do\n"
         "  \"$APP\" " +
         action.arguments +
         " \"$f\" >/dev/null 2>&1 &\n"
         "done\n"
         "wait\n";
}

std::string workflow_info_plist(const FinderAction& action) {
  // The label goes in unescaped, since plist_document escapes it. The required context limits the
  // service to Finder, and "public.item" is a base type that covers files and folders alike.
  return plist_document(plist_dict({
      {"CFBundleDevelopmentRegion", plist_string("en_US")},
      {"CFBundleIdentifier", plist_string(bundle_identifier(action))},
      {"CFBundleName", plist_string(action.label)},
      {"CFBundleShortVersionString", plist_string("1.0")},
      {"NSServices",
       plist_array({plist_dict({
           {"NSMenuItem", plist_dict({{"default", plist_string(action.label)}})},
           {"NSMessage", plist_string("runWorkflowAsService")},
           {"NSRequiredContext", plist_dict({{"NSApplicationIdentifier", plist_string("com.apple.finder")}})},
           {"NSSendFileTypes", string_list("public.item")},
       })})},
  }));
}

// The executable passes through two escapings in a fixed order, first for the shell in
// workflow_script and then for XML in plist_document. A double quote in its path thus becomes \"
// and then \&quot; in the file, and reading the XML gives the shell form back.
std::string workflow_document(const FinderAction& action, std::string_view executable) {
  // Keeps number-like values such as "528" and "2.10" as strings; the entries that must be
  // integers call plist_integer instead.
  const auto text = [](const char* value) { return plist_string(value); };
  return plist_document(plist_dict({
      {"AMApplicationBuild", text("528")},
      {"AMApplicationVersion", text("2.10")},
      {"AMDocumentVersion", text("2")},
      {"actions",
       plist_array({plist_dict({{"action", run_shell_script_action(workflow_script(action, executable))}})})},
      {"connectors", plist_dict({})},
      {"workflowMetaData", plist_dict({
                               {"applicationBundleIDsByPath", plist_dict({})},
                               {"applicationPaths", plist_array({})},
                               {"inputTypeIdentifier", text("com.apple.Automator.fileSystemObject")},
                               {"outputTypeIdentifier", text("com.apple.Automator.nothing")},
                               {"presentationMode", plist_integer(15)},
                               {"processesInput", plist_integer(0)},
                               {"serviceInputTypeIdentifier", text("com.apple.Automator.fileSystemObject")},
                               {"serviceOutputTypeIdentifier", text("com.apple.Automator.nothing")},
                               {"serviceProcessesInput", plist_integer(0)},
                               {"systemImageName", text("NSActionTemplate")},
                               {"useAutomaticInputType", plist_integer(0)},
                               {"workflowTypeIdentifier", text("com.apple.Automator.servicesMenu")},
                           })},
  }));
}

std::string services_status_key(const FinderAction& action) {
  // Repeats the identifier, menu title and message that workflow_info_plist writes, so a change to
  // one of them there has to be made here too. The label stays unescaped because this key is not
  // XML.
  return bundle_identifier(action) + " - " + action.label + " - runWorkflowAsService";
}

}  // namespace quillmere::file_manager
