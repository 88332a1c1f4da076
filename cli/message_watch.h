// What a script must state it expects: every "Error" message of the plug-in
// (or the host) and every file dialog that opened with no answer queued.  A
// script that leaves one of them unexpected fails at its end, naming the
// line that caused it.
#ifndef KALVERN_MESSAGE_WATCH_H
#define KALVERN_MESSAGE_WATCH_H

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "kvhost.h"

namespace kalvern {

class MessageWatch {
 public:
  /* Messages before the first `messages_before` of the host's log are not the script's. */
  void start(size_t messages_before) { messages_taken_ = messages_before; }

  /* Takes the messages and unanswered dialogs that are new since the last
     call as the doing of the script line at `where` ("NAME:LINE"). */
  void note(const std::vector<kvh::Message> &log, size_t dialogs_unanswered, const std::string &where);

  /* `expect message TITLE [TEXT]`: marks the earliest message not expected
     yet whose title is title and whose text contains text as expected;
     UserError when there is none. */
  void expect(const std::string &title, const std::optional<std::string> &text);

  /* The first thing the script did not expect, as "NAME:LINE: what happened";
     nullopt when there is none. */
  std::optional<std::string> unexpected() const;

  /* What a failing line may owe to an earlier one: the first file dialog
     that opened with no answer queued, as " (after NAME:LINE: ...)"; "" when
     every dialog had its answer. */
  std::string earlier_cause() const;

 private:
  struct Seen {
    kvh::Message message;
    std::string where;
    size_t order; /* which note() took it */
    bool expected;
  };
  std::vector<Seen> seen_;
  size_t messages_taken_ = 0;
  size_t dialogs_taken_ = 0;
  size_t notes_ = 0;
  std::string first_unanswered_where_;
  size_t first_unanswered_order_ = 0;
  size_t unanswered_ = 0;
};

}  // namespace kalvern

#endif
