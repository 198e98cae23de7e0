#!/usr/bin/env bash
# The translation files against the sources.
#   scripts/check-translations.sh           fails when translations/korvane.ts (the template)
#                                           lacks a text the sources show or keeps one they no
#                                           longer show, or when korvane_de.ts leaves a text of
#                                           the template untranslated
#   scripts/check-translations.sh --update  brings both files up to date with the sources
# The texts are what lupdate finds under src: tr() calls, the forms and the texts the core marks
# with QT_TRANSLATE_NOOP for the windows to translate.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
lupdate=${LUPDATE:-}
if [ -z "$lupdate" ]; then
    for candidate in /usr/lib/qt6/bin/lupdate "$(command -v lupdate6 || true)" \
        "$(command -v lupdate || true)"; do
        if [ -n "$candidate" ] && [ -x "$candidate" ]; then
            lupdate=$candidate
            break
        fi
    done
fi
[ -n "$lupdate" ] || { echo "lupdate not found (Debian package qt6-l10n-tools)" >&2; exit 1; }

template=translations/korvane.ts
translations=(translations/korvane_de.ts)

# lupdate over the sources into the given .ts files; no line numbers, so that moving code does
# not change the files.
run_lupdate() {
    (cd "$root" && "$lupdate" -silent -no-obsolete -locations none -source-language en \
        -extensions cpp,h,ui src -ts "$@")
}

if [ "${1:-}" = "--update" ]; then
    run_lupdate "$template" "${translations[@]}"
    exit 0
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$root/$template" "$work/korvane.ts"
run_lupdate "$work/korvane.ts"

python3 - "$root/$template" "$work/korvane.ts" "${translations[@]/#/$root/}" <<'PY'
import sys
import xml.etree.ElementTree as ET

def messages(path):
    """(context, source, comment) -> the <message> element, for every message of a .ts file."""
    found = {}
    for context in ET.parse(path).getroot().iter("context"):
        name = context.findtext("name", "")
        for message in context.iter("message"):
            key = (name, message.findtext("source", ""), message.findtext("comment", ""))
            found[key] = message
    return found

def show(key):
    context, source, comment = key
    return "%s: \"%s\"%s" % (context, source, " (%s)" % comment if comment else "")

committed_path, fresh_path, translations = sys.argv[1], sys.argv[2], sys.argv[3:]
committed, fresh = messages(committed_path), messages(fresh_path)
problems = []
for key in sorted(fresh.keys() - committed.keys()):
    problems.append("not in the template: " + show(key))
for key in sorted(committed.keys() - fresh.keys()):
    problems.append("in the template but no longer in the sources: " + show(key))
for path in translations:
    name = path.rsplit("/", 1)[-1]
    translated = messages(path)
    for key in sorted(fresh.keys()):
        message = translated.get(key)
        if message is None:
            problems.append("%s lacks %s" % (name, show(key)))
            continue
        translation = message.find("translation")
        forms = list(translation.iter("numerusform")) if translation is not None else []
        texts = [f.text for f in forms] if forms else [translation.text if translation is not None else None]
        if translation is None or translation.get("type") in ("unfinished", "obsolete", "vanished") \
                or not all(texts):
            problems.append("%s leaves untranslated %s" % (name, show(key)))
    for key in sorted(translated.keys() - fresh.keys()):
        problems.append("%s still translates %s, which the sources no longer show"
                        % (name, show(key)))
if problems:
    print("\n".join(problems))
    print("Run scripts/check-translations.sh --update and translate what is new.")
    sys.exit(1)
print("translations: %d texts, the template and every translation up to date" % len(fresh))
PY
