#!/bin/bash
# Joins the parts in FOLDER into FOLDER/film.webm by copying their packets. squelm orders the
# parts itself and refuses, leaving no film, when one is missing, two overlap, or they come from
# different films; submit.sh runs it once every render task has succeeded.
# Usage: sbatch join.sbatch FOLDER
#SBATCH --job-name=squelm-join
#SBATCH --cpus-per-task=1
#SBATCH --mem=1G
#SBATCH --time=00:30:00
#SBATCH --output=%x-%j.log
set -euo pipefail

films=${1:?usage: sbatch join.sbatch FOLDER}

# As in render.sbatch: the installed package, or the image through the site's runtime.
squelm=(squelm)

exec "${squelm[@]}" --join "$films/film.webm" "$films"/part-*.webm
