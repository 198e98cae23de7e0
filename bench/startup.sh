#!/usr/bin/env bash
# Start-up time and idle memory of the built executable under Xvfb; see bench/startup.py.
#   bench/startup.sh [--runs N] [build folder]
exec /usr/bin/python3 "$(dirname "${BASH_SOURCE[0]}")/startup.py" "$@"
