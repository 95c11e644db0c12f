#!/usr/bin/env bash
# Writes the template of the program's messages, po/tncsplit.pot (or OUT),
# from every source of src/ but the tests: po/make-pot.sh [OUT]. The
# messages are the texts given to tr, trn (singular and plural) and N_
# (src/textio/messages.h), sorted, without their places in the sources, so
# that the template changes only when a message does. `cmake --build
# build --target update-po` runs it and merges the catalogues with it.
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-po/tncsplit.pot}
version=$(sed -n 's/^project(tncsplit VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
find src \( -name '*.cc' -o -name '*.h' \) ! -name '*_test.cc' | LC_ALL=C sort |
  xgettext --files-from=- --output="$out" --language=C++ --from-code=UTF-8 \
    --keyword= --keyword=tr --keyword=trn:1,2 --keyword=N_ --flag=fill:1:c-format \
    --add-comments=TRANSLATORS: --no-location --sort-output --no-wrap \
    --package-name=tncsplit --package-version="$version" \
    --copyright-holder="tncsplit developers" --msgid-bugs-address=maintainers@tncsplit.invalid
# The header as this project writes it.
sed -i -e '1s/.*/# The messages of tncsplit: the template of every catalogue./' \
  -e 's/^# Copyright (C) YEAR /# Copyright (C) /' -e '/^# FIRST AUTHOR/d' "$out"
