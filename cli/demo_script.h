// The built-in demo: the text of examples/demo.kvs.
#ifndef KALVERN_DEMO_SCRIPT_H
#define KALVERN_DEMO_SCRIPT_H

namespace kalvern {

const char *demo_script_text();

}  // namespace kalvern

#endif
