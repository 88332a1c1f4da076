"""Reads the version resource of a Windows DLL with pefile and checks it.

Usage: /usr/bin/python3 version_resource_test.py DLL VERSION PRODUCT
The fixed file and product versions must be VERSION.0, the strings
FileVersion and ProductVersion VERSION, ProductName PRODUCT and
OriginalFilename the DLL's own name; FileDescription and LegalCopyright must
be there.
"""
import os
import sys

import pefile


def strings_of(pe):
    found = {}
    for info in getattr(pe, "FileInfo", None) or []:
        for entry in info:
            if entry.Key == b"StringFileInfo":
                for table in entry.StringTable:
                    for key, value in table.entries.items():
                        found[key.decode()] = value.decode()
    return found


def fixed_version(ms, ls):
    return "%d.%d.%d.%d" % (ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF)


def main():
    dll, version, product = sys.argv[1:4]
    pe = pefile.PE(dll, fast_load=True)
    pe.parse_data_directories(directories=[pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_RESOURCE"]])
    failures = []
    fixed = getattr(pe, "VS_FIXEDFILEINFO", None)
    if not fixed:
        print("%s: no VS_FIXEDFILEINFO" % dll)
        return 1
    fixed = fixed[0]
    for name, ms, ls in (("file", fixed.FileVersionMS, fixed.FileVersionLS),
                         ("product", fixed.ProductVersionMS, fixed.ProductVersionLS)):
        got = fixed_version(ms, ls)
        if got != version + ".0":
            failures.append("fixed %s version %s, expected %s.0" % (name, got, version))
    strings = strings_of(pe)
    expected = {
        "FileVersion": version,
        "ProductVersion": version,
        "ProductName": product,
        "OriginalFilename": os.path.basename(dll),
    }
    for key, value in expected.items():
        if strings.get(key) != value:
            failures.append("%s is %r, expected %r" % (key, strings.get(key), value))
    for key in ("FileDescription", "LegalCopyright"):
        if not strings.get(key):
            failures.append("%s is missing" % key)
    for key in sorted(strings):
        print("%s: %s = %s" % (os.path.basename(dll), key, strings[key]))
    for f in failures:
        print("%s: %s" % (dll, f))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
