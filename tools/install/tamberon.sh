#!/bin/sh
# Starts the installed program from its own folder, where its Resources tree lies beside it.
here="$(dirname "$(readlink -f "$0")")"
exec "$here/../lib/tamberon/bin/tamberon" "$@"
