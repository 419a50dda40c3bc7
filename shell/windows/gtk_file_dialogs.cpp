/*
 * Shows native GTK file choosers without blocking and passes each result to its callback. show()
 * stores an Open record and hands its raw pointer to the response signal; answers and
 * cancellations alike end in finish(), which removes the record, tears the dialog down and then
 * calls back. An empty list means cancelled.
 */
#include "shell/windows/gtk_file_dialogs.hpp"

#include <gtk/gtk.h>

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace quillmere::shell {

struct GtkFileDialogs::Open {
  // Lets the static signal handler find its way back to the object.
  GtkFileDialogs* owner = nullptr;
  GtkFileChooserNative* native = nullptr;
  std::string window;
  FileDialogDone done;
};

namespace {

// "*.[pP][sS][dD]": GTK 3 patterns are case-sensitive, and "PHOTO.PSD"
// must be listed with "photo.psd".
std::string any_case_pattern(std::string_view extension) {
  // Without this case the star would be escaped below to "*.[*]", which matches only names that
  // end in ".*".
  if (extension == "*") return "*";
  std::string pattern = "*.";
  for (const char c : extension) {
    const auto lower = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const auto upper = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // Digits and other characters without case are taken once: "7z" becomes "*.7[zZ]".
    if (lower == upper) {
      // Characters special to the pattern stand for themselves inside [].
      pattern += c == '*' || c == '?' || c == '[' || c == '\\' ? std::string{'[', c, ']'} : std::string(1, c);
    } else {
      pattern += {'[', lower, upper, ']'};
    }
  }
  return pattern;
}

void add_filters(GtkFileChooser* chooser, const std::vector<FileFilter>& filters) {
  for (const auto& wanted : filters) {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, wanted.name.c_str());
    for (const auto& extension : wanted.extensions)
      gtk_file_filter_add_pattern(filter, any_case_pattern(extension).c_str());
    gtk_file_chooser_add_filter(chooser, filter);  // takes the floating reference
  }
}

// "/home/me/a.psd" sets folder and name, "a.psd" just the name, and "/tmp/" just the folder. When
// the folder does not exist, the name is still suggested.
void suggest_save_path(GtkFileChooser* chooser, const std::string& default_path) {
  if (default_path.empty()) return;
  const std::filesystem::path suggested(default_path);
  if (suggested.has_parent_path() && std::filesystem::is_directory(suggested.parent_path()))
    gtk_file_chooser_set_current_folder(chooser, suggested.parent_path().c_str());
  if (suggested.has_filename()) gtk_file_chooser_set_current_name(chooser, suggested.filename().c_str());
}

std::vector<std::string> chosen_paths(GtkFileChooser* chooser) {
  std::vector<std::string> paths;
  // The caller owns both the list and its strings, so each name is copied and freed, then the list
  // itself.
  GSList* names = gtk_file_chooser_get_filenames(chooser);
  for (GSList* item = names; item != nullptr; item = item->next) {
    paths.emplace_back(static_cast<const char*>(item->data));
    g_free(item->data);
  }
  g_slist_free(names);
  return paths;
}

}  // namespace

GtkFileDialogs::GtkFileDialogs() = default;

// Dialogs still open are answered as cancelled, so no signal handler is left pointing at a
// destroyed owner.
GtkFileDialogs::~GtkFileDialogs() {
  cancel_all();
}

// Reads open_ afresh on each pass, because a callback run by finish() may change it.
void GtkFileDialogs::cancel_all() {
  while (!open_.empty()) finish(open_.back().get(), {});
}

void GtkFileDialogs::show(GtkWindow* parent, const FileDialogRequest& request, FileDialogDone done) {
  // Saving takes precedence: `directory` and `multiple` have no effect then.
  const bool save = request.kind == FileDialogRequest::Kind::Save;
  const GtkFileChooserAction action = save                ? GTK_FILE_CHOOSER_ACTION_SAVE
                                      : request.directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                                          : GTK_FILE_CHOOSER_ACTION_OPEN;
  GtkFileChooserNative* native =
      gtk_file_chooser_native_new(request.title.c_str(), parent, action, save ? "_Save" : "_Open", "_Cancel");
  if (native == nullptr) {
    done(Failure{"The file dialog could not be created"});
    return;
  }
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(native), TRUE);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(native);
  // Results are returned as file paths, so places without a local path are kept out.
  gtk_file_chooser_set_local_only(chooser, TRUE);
  if (save) {
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    suggest_save_path(chooser, request.default_path);
  } else {
    gtk_file_chooser_set_select_multiple(chooser, request.multiple);
  }
  add_filters(chooser, request.filters);

  auto open = std::make_unique<Open>(Open{this, native, request.window, std::move(done)});
  g_signal_connect(native, "response", G_CALLBACK(&GtkFileDialogs::on_response), open.get());
  // Stored before the dialog is shown, since finish() ignores a dialog that is not in this list.
  // Moving the unique_ptr leaves the record's address, already given to the signal, unchanged.
  open_.push_back(std::move(open));
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(native));
}

void GtkFileDialogs::cancel_for(std::string_view window) {
  // Collected first because finish() erases from open_, which would upset a loop over it. If a
  // callback ends another collected dialog, finish() no longer finds it and returns.
  std::vector<Open*> closing;
  for (const auto& open : open_)
    if (open->window == window) closing.push_back(open.get());
  for (Open* open : closing) finish(open, {});
}

void GtkFileDialogs::on_response(void* native, int response, void* open_pointer) {
  auto* open = static_cast<Open*>(open_pointer);
  std::vector<std::string> chosen;
  // Other responses, such as Cancel or closing the dialog, leave the list empty.
  if (response == GTK_RESPONSE_ACCEPT) chosen = chosen_paths(GTK_FILE_CHOOSER(native));
  open->owner->finish(open, std::move(chosen));
}

void GtkFileDialogs::finish(Open* dialog, std::vector<std::string> chosen) {
  const auto found =
      std::find_if(open_.begin(), open_.end(), [dialog](const auto& open) { return open.get() == dialog; });
  // Already finished. The pointer has only been compared up to here, not followed, so a stale one
  // does no harm.
  if (found == open_.end()) return;
  // Taken out of the list before the callback runs, so the callback may open or cancel dialogs
  // without meeting this one.
  std::unique_ptr<Open> open = std::move(*found);
  open_.erase(found);
  // Disconnected before the dialog is destroyed, so no late response can arrive with a pointer to
  // the freed record.
  g_signal_handlers_disconnect_by_data(open->native, open.get());
  gtk_native_dialog_destroy(GTK_NATIVE_DIALOG(open->native));
  g_object_unref(open->native);
  // Called last, when the dialog is gone and the list is consistent again.
  open->done(std::move(chosen));
}

}  // namespace quillmere::shell
