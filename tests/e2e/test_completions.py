"""The bash completions of korvane and korvane-cli as bash-completion runs them: commands,
each command's own options, files after the options that take one, interfaces by name."""

import os
import subprocess

import pytest

SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SCRIPTS = {"korvane": os.path.join(SOURCE, "src", "app", "resources", "korvane.bash"),
           "korvane-cli": os.path.join(SOURCE, "src", "cli", "resources", "korvane-cli.bash")}
FRAMEWORK = "/usr/share/bash-completion/bash_completion"


def complete(line, folder):
    """What bash offers at the end of `line`, one word a line, run in `folder`."""
    command = line.split()[0]
    script = r'''
source %s
source %s
COMP_LINE="$1"; COMP_POINT=${#COMP_LINE}
read -ra COMP_WORDS <<< "$COMP_LINE"
[[ $COMP_LINE == *" " ]] && COMP_WORDS+=("")
COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
$(complete -p %s | sed 's/.*-F \([^ ]*\) .*/\1/')
printf '%%s\n' "${COMPREPLY[@]}"
''' % (FRAMEWORK, SCRIPTS[command], command)
    result = subprocess.run(["bash", "-c", script, "bash", line], cwd=folder, text=True,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=30)
    assert result.returncode == 0, result.stderr
    return sorted(w for w in result.stdout.split("\n") if w)


@pytest.mark.parametrize("line,offered", [
    ("korvane-cli ", ["--help", "--version", "receive", "send"]),
    ("korvane-cli re", ["receive"]),
    ("korvane-cli send --se", ["--seconds", "--seed", "--sequence", "--settings"]),
    ("korvane-cli receive --s", ["--seconds", "--sequence"]),
    ("korvane-cli send --port ", []),
    ("korvane-cli send --payload-file pay", ["payload.bin"]),
    ("korvane-cli send --interface l", ["lo"]),
    ("korvane --", ["--help", "--settings", "--version"]),
    ("korvane --settings kor", ["korvane.json"]),
])
def test_completion_offers(tmp_path, line, offered):
    if not os.path.exists(FRAMEWORK):
        pytest.fail("bash-completion is not installed (scripts/korvane.sh lists it)")
    for name in ("payload.bin", "korvane.json", "notes.txt"):
        (tmp_path / name).write_text("")
    assert complete(line, tmp_path) == offered
