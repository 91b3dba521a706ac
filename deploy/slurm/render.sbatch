#!/bin/bash
# One part of a film per array task: task K of an array 0 to N-1 renders part K of N into
# FOLDER/part-K.webm, on a folder every node shares. submit.sh submits it with the join after it.
# Usage: sbatch --array=0-(N-1) render.sbatch FOLDER SQUELM_OPTIONS...
#SBATCH --job-name=squelm-render
#SBATCH --array=0-3
#SBATCH --cpus-per-task=8
#SBATCH --mem=4G
#SBATCH --time=04:00:00
#SBATCH --output=%x-%A_%a.log
set -euo pipefail

films=${1:?usage: sbatch --array=0-(N-1) render.sbatch FOLDER SQUELM_OPTIONS...}
shift
part=${SLURM_ARRAY_TASK_ID:?not an array task: submit with sbatch --array=0-(N-1)}
# N is the array's size; an array that does not run from 0 without gaps would lose parts.
parts=$SLURM_ARRAY_TASK_COUNT
if [ "$SLURM_ARRAY_TASK_MIN" != 0 ] || [ "$SLURM_ARRAY_TASK_MAX" != $((parts - 1)) ]; then
  echo "render.sbatch: the array must be 0-$((parts - 1)) for $parts parts (resubmit the whole array: finished parts are kept)" >&2
  exit 2
fi

# Software Vulkan's render threads: the CPUs of the task, not every core of the node.
if [ -n "${SLURM_CPUS_PER_TASK:-}" ]; then export LP_NUM_THREADS=${LP_NUM_THREADS:-$SLURM_CPUS_PER_TASK}; fi

# The installed package's squelm. A site with a container runtime runs the image instead
# (deploy/container/Containerfile, pushed to a registry the nodes reach), with the folder mounted:
#   squelm=(apptainer exec --bind "$films" docker://registry.example.org/squelm:latest squelm)
#   squelm=(podman run --rm -e LP_NUM_THREADS -v "$films:$films" registry.example.org/squelm:latest)
squelm=(squelm)

# A part whose file is already complete is not rendered again, so a requeued task is cheap.
exec "${squelm[@]}" --record "$films/part-$part.webm" --part "$part/$parts" "$@"
