/* The host's scene text format: a whole scene saved as words separated by
   white space and loaded back into a host.  docs/scene-format.md describes
   the format.

   The first section holds the motion of every object: its name, then
   "RestChannels" with the channel count and the static values, then
   "BeginKeyframe" with the key count, the channels per key and one record
   of 3 + channels x 13 words per key.  Groups, the effect instances' data
   blocks and the scene's settings follow in sections of their own.  Objects
   refer to each other by their place in the file, so a loaded scene has the
   same objects, hierarchy and references under new handles. */
#ifndef KVHOST_SCENE_FILE_H
#define KVHOST_SCENE_FILE_H

#include <optional>
#include <string>
#include <string_view>

#include "kvhost.h"

namespace kvh {

/* The most objects a scene file may hold.  The host keeps an object in
   about 2 KB however short its text, so a file of a million objects needs
   about 2 GB; one with more is refused (docs/scene-format.md). */
constexpr long long kMaxSceneObjects = 1000000;

/* The whole scene of host as text.  Effect instances are asked for their
   data blocks (a save message each). */
std::string write_scene_text(Host &host);
/* Writes it to path; false with a reason in error when the file cannot be written. */
bool save_scene(Host &host, const std::string &path, std::string *error = nullptr);

/* Adds the scene in text to host: objects (instances made through the loaded
   module, then given their blocks with a load message), hierarchy, keys,
   groups and settings.  A damaged text adds nothing: false, with the reason
   in error. */
bool read_scene_text(Host &host, std::string_view text, std::string *error = nullptr);
bool load_scene(Host &host, const std::string &path, std::string *error = nullptr);

/* Any text as one word: white space, control characters and '%' as %XX; the
   empty text as "%"; a text equal to one of the format's section words gets
   its first character escaped, so no name can end or open a section. */
std::string encode_word(std::string_view text);
/* The text of an encoded word; nullopt when the word is not a valid encoding. */
std::optional<std::string> decode_word(std::string_view word);

}  // namespace kvh

#endif
