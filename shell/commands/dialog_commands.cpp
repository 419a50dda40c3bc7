#include "shell/commands/dialog_commands.hpp"

#include "shell/command_args.hpp"
#include "shell/commands/command_results.hpp"
#include "shell/windows/file_dialog.hpp"

namespace quillmere::shell {
namespace {

using namespace results;

std::optional<std::string> check_filters(const Json& value) {
  auto filters = file_filters_from_json(value);
  if (!filters) return filters.error();
  return std::nullopt;
}

FileDialogRequest open_request(const CommandArgs& args) {
  FileDialogRequest request;
  request.kind = FileDialogRequest::Kind::Open;
  request.window = args.text("window");
  request.title = args.text("title");
  request.directory = args.boolean("directory");
  request.multiple = args.boolean("multiple");
  request.filters = file_filters_from_json(args.value("filters")).value();
  return request;
}

FileDialogRequest save_request(const CommandArgs& args) {
  FileDialogRequest request;
  request.kind = FileDialogRequest::Kind::Save;
  request.window = args.text("window");
  request.title = args.text("title");
  request.default_path = args.text("defaultPath");
  request.filters = file_filters_from_json(args.value("filters")).value();
  return request;
}

Result chosen_paths(const std::vector<std::string>& chosen) {
  return json(Json(chosen));
}

Result chosen_path(const std::vector<std::string>& chosen) {
  return json(chosen.empty() ? Json(nullptr) : Json(chosen.front()));
}

// The dialog answers the command once the person has chosen.
void show(WindowHost& windows, FileDialogRequest request, Answer answer,
          Result (*result_of)(const std::vector<std::string>&)) {
  windows.show_file_dialog(std::move(request),
                           [answer = std::move(answer), result_of](Outcome<std::vector<std::string>> chosen) {
                             answer(chosen ? result_of(chosen.value()) : Result(Failure{chosen.error()}));
                           });
}

}  // namespace

void register_dialog_commands(CommandRegistry& registry, ShellServices& services) {
  // Started on the command thread, the user-interface thread when windows
  // are shown, where the dialog must be created.
  registry.add(answering_later("show_open_dialog",
                               {{"window", ArgType::Text},
                                {"title", ArgType::Text},
                                {"directory", ArgType::Boolean},
                                {"multiple", ArgType::Boolean},
                                {"filters", ArgType::Any, check_filters}},
                               RunOn::CommandThread, [&services](const CommandArgs& args, Answer answer) {
                                 show(services.windows, open_request(args), std::move(answer), chosen_paths);
                               }));
  registry.add(answering_later("show_save_dialog",
                               {{"window", ArgType::Text},
                                {"title", ArgType::Text},
                                {"defaultPath", ArgType::Text},
                                {"filters", ArgType::Any, check_filters}},
                               RunOn::CommandThread, [&services](const CommandArgs& args, Answer answer) {
                                 show(services.windows, save_request(args), std::move(answer), chosen_path);
                               }));
}

}  // namespace quillmere::shell
