#!/bin/sh
# Runs a command inside a private mount namespace of its own, where it may mount small file
# systems (a tmpfs it fills up) that nobody else sees and that vanish with it.
# Exits 77 (reported as skipped) when no namespace can be made here.
if [ "$#" -eq 0 ]; then
    echo "usage: $0 command [args...]" >&2
    exit 2
fi

if unshare -m --propagation private true 2>/dev/null; then
    exec unshare -m --propagation private env KORVANE_PRIVATE_MOUNTNS=1 "$@"
fi
# Without root, a user namespace may still grant the right to mount a tmpfs.
if unshare -r -m --propagation private true 2>/dev/null; then
    exec unshare -r -m --propagation private env KORVANE_PRIVATE_MOUNTNS=1 "$@"
fi
echo "SKIPPED: cannot create a private mount namespace here (needs root, CAP_SYS_ADMIN or" \
     "unprivileged user namespaces); the full-disk tests did not run" >&2
exit 77
