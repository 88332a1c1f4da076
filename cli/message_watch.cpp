/*
 * Gathers messages and unanswered file dialogs as a script runs and tells which of them were left
 * unexplained. note() takes only what is new since its last call and stamps it with a running
 * number, expect() ticks off one message at a time, and unexpected() uses the stamps to pick the
 * earlier of the two kinds of surprise.
 */
#include "message_watch.h"

#include "session.h"

namespace kalvern {

namespace {
const char UnansweredDialog[] = "a file dialog opened with no answer queued and was cancelled";
}  // namespace

void MessageWatch::note(const std::vector<kvh::Message> &log, size_t dialogs_unanswered, const std::string &where) {
  ++notes_;
  if (log.size() < messages_taken_) messages_taken_ = 0; /* the host's log was cleared */
  for (; messages_taken_ < log.size(); ++messages_taken_) seen_.push_back({log[messages_taken_], where, notes_, false});
  if (dialogs_unanswered < dialogs_taken_) dialogs_taken_ = 0;
  if (dialogs_unanswered > dialogs_taken_) {
    if (unanswered_ == 0) {
      first_unanswered_where_ = where;
      first_unanswered_order_ = notes_;
    }
    // Only the increase is added: with 2 taken before and 5 now, 3 are new.
    unanswered_ += dialogs_unanswered - dialogs_taken_;
    dialogs_taken_ = dialogs_unanswered;
  }
}

void MessageWatch::expect(const std::string &title, const std::optional<std::string> &text) {
  // One call marks one message, so two equal messages need two calls.
  for (Seen &s : seen_)
    if (!s.expected && s.message.title == title && (!text || s.message.text.find(*text) != std::string::npos)) {
      s.expected = true;
      return;
    }
  throw UserError("no message \"" + title + "\"" + (text ? " with \"" + *text + "\"" : std::string()) +
                  " was shown (that is not expected already)");
}

std::optional<std::string> MessageWatch::unexpected() const {
  std::optional<std::string> first;
  size_t first_order = 0;
  for (const Seen &s : seen_)
    if (!s.expected && s.message.title == "Error") {
      first = s.where + ": the plug-in reported \"[Error] " + s.message.text +
              "\", which the script does not expect (add 'expect message Error' after the line if it should)";
      first_order = s.order;
      break;
    }
  // Dialogs cannot be marked as expected. When a dialog and an error came in the same note(), the
  // error is reported.
  if (unanswered_ && (!first || first_unanswered_order_ < first_order))
    first = first_unanswered_where_ + ": " + UnansweredDialog +
            " (queue 'dialog PATH' before the line, or 'dialog cancel' if the cancel is meant)";
  return first;
}

std::string MessageWatch::earlier_cause() const {
  if (!unanswered_) return "";
  return " (after " + first_unanswered_where_ + ": " + UnansweredDialog +
         "; queue 'dialog PATH' before that line)";
}

}  // namespace kalvern
