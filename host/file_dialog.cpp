/*
 * Stands in for an open-file dialog with answers queued beforehand. Each non-null request is first
 * copied into a log, then takes the oldest queued answer, so answers must be queued before the
 * call that needs them. The queue, the log and the count of unanswered requests are shared by the
 * whole process and last until dialog_reset.
 */
#include "file_dialog.h"

#include <cstring>
#include <deque>

namespace kvh {
namespace {

// An entry without a value is a cancelled dialog.
std::deque<std::optional<std::string>> answers;
std::vector<DialogRequest> requests;
size_t unanswered = 0;

/* A filter list: NUL-terminated strings ending in an empty one; bounded so a
   list without its end cannot run away. */
std::vector<std::string> read_filter(const char *filter) {
  std::vector<std::string> items;
  if (!filter) return items;
  const char *p = filter;
  for (int i = 0; i < 64 && *p; ++i) {
    size_t n = strnlen(p, 1024);
    items.emplace_back(p, n);
    // No terminator within 1024 characters, so where the next string starts is unknown: the cut
    // piece is kept and reading ends.
    if (n == 1024) break;
    p += n + 1;
  }
  return items;
}

}  // namespace

void dialog_answer(const std::optional<std::string> &path) { answers.push_back(path); }
void dialog_cancel() { answers.push_back(std::nullopt); }
void dialog_reset() {
  answers.clear();
  requests.clear();
  unanswered = 0;
}
const std::vector<DialogRequest> &dialog_requests() { return requests; }
size_t dialog_pending() { return answers.size(); }
size_t dialog_unanswered() { return unanswered; }

}  // namespace kvh

extern "C" int32_t KV_CALL kvhost_open_file_dialog(ChooserRequest *request) {
  using namespace kvh;
  if (!request) return 0;
  DialogRequest seen;
  seen.struct_size = request->structSize;
  seen.owner_null = request->owner == nullptr;
  seen.filter = read_filter(request->filter);
  seen.filter_index = request->filterIndex;
  seen.max_file = request->maxFile;
  // The length is bounded by maxFile, as the caller's buffer may hold no terminator.
  if (request->file && request->maxFile > 0) seen.initial_file.assign(request->file, strnlen(request->file, request->maxFile));
  seen.file_title_null = request->fileTitle == nullptr;
  seen.max_file_title = request->maxFileTitle;
  if (request->initialDir) seen.initial_dir = std::string(request->initialDir);
  if (request->title) seen.title = request->title;
  seen.flags = request->flags;
  requests.push_back(seen);

  if (answers.empty()) {
    ++unanswered;
    return 0;
  }
  std::optional<std::string> answer = answers.front();
  // Used up even when the call then fails below.
  answers.pop_front();
  if (!answer || !request->file) return 0;
  // The terminator counts too: with maxFile 10, a path of 9 characters fits and one of 10 does
  // not.
  if (answer->size() + 1 > request->maxFile) return 0; /* does not fit: the dialog fails */
  std::memcpy(request->file, answer->c_str(), answer->size() + 1);
  return 1;
}
