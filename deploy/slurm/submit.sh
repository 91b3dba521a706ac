#!/usr/bin/env bash
# Submits a film to Slurm: an array job rendering its N parts on the nodes, and the join, which
# starts only when every part has succeeded. FOLDER must be shared by the nodes.
# Usage: deploy/slurm/submit.sh N FOLDER SQUELM_OPTIONS...
#   deploy/slurm/submit.sh 8 /shared/films/blob --size 1920x1080 --scale 1 --at 60 --fps 30 --orbit
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

usage="usage: submit.sh N FOLDER SQUELM_OPTIONS..."
[ $# -ge 2 ] || { echo "$usage" >&2; exit 2; }
parts=$1
[[ $parts =~ ^[1-9][0-9]*$ ]] || { echo "submit.sh: N must be a whole number of parts, not '$parts'" >&2; exit 2; }
mkdir -p "$2"
films=$(cd "$2" && pwd)
shift 2

# --parsable prints "jobid" or "jobid;cluster".
render=$(sbatch --parsable --array="0-$((parts - 1))" --chdir="$films" "$here/render.sbatch" "$films" "$@")
render=${render%%;*}
join=$(sbatch --parsable --dependency="afterok:$render" --chdir="$films" "$here/join.sbatch" "$films")
join=${join%%;*}
echo "render: job $render, $parts parts; join: job $join, writes $films/film.webm"
