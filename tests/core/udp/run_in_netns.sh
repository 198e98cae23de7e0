#!/bin/sh
# Runs a command inside a private network namespace of its own: loopback up, multicast and the
# limited broadcast routed to loopback, no other interface. Nothing sent in there can leave the
# machine, and host-name lookups fail locally.
# Exits 77 (reported as skipped) when no namespace can be made here.
if [ "$#" -eq 0 ]; then
    echo "usage: $0 command [args...]" >&2
    exit 2
fi

setup='ip link set lo up && ip route add 224.0.0.0/4 dev lo && ip route add 255.255.255.255 dev lo && KORVANE_PRIVATE_NETNS=1 exec "$@"'

if unshare -n true 2>/dev/null; then
    exec unshare -n sh -c "$setup" sh "$@"
fi
# Without root, a user namespace may still grant the rights inside a new network namespace.
if unshare -r -n true 2>/dev/null; then
    exec unshare -r -n sh -c "$setup" sh "$@"
fi
echo "SKIPPED: cannot create a private network namespace here (needs root, CAP_SYS_ADMIN or" \
     "unprivileged user namespaces); the multicast, broadcast and host-name tests did not run" >&2
exit 77
