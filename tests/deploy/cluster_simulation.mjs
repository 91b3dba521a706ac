// Runs the cluster jobs under deploy/ on this machine, the cluster simulated by environment
// variables: each index of the Kubernetes Indexed Job (or task of the Slurm array) is a separate
// process running the built squelm in place of the image's or package's, then the join; the
// joined film must hold every frame of the run.
// Usage: node cluster_simulation.mjs kubernetes|slurm SOURCE_DIR SQUELM_BINARY
import { spawn, execFileSync } from "node:child_process";
import {
  mkdtempSync,
  mkdirSync,
  readdirSync,
  readFileSync,
  rmSync,
  statSync,
  symlinkSync,
  existsSync,
} from "node:fs";
import { createRequire } from "node:module";
import { tmpdir } from "node:os";
import { join } from "node:path";

const [mode, source, binary] = process.argv.slice(2);
if (!["kubernetes", "slurm"].includes(mode) || !source || !binary) {
  console.error("usage: cluster_simulation.mjs kubernetes|slurm SOURCE_DIR SQUELM_BINARY");
  process.exit(2);
}

// A tiny film in place of the manifests' full-size one: 30 frames in 3 parts.
const PARTS = 3;
const FRAMES = 30;
const FILM = { "--size": "160x100", "--scale": "1", "--at": "1", "--fps": "30" };

const work = mkdtempSync(join(tmpdir(), `squelm-${mode}-`));
const bin = join(work, "bin");
mkdirSync(bin);
symlinkSync(binary, join(bin, "squelm"));
const films = join(work, "films");
mkdirSync(films);
const PATH = `${bin}:${process.env.PATH}`;

let failures = 0;
function expect(ok, what) {
  if (!ok) failures++;
  console.log(`${ok ? "ok  " : "FAIL"} ${what}`);
}

// A node has no display: the children get none, and a deadline in case one waits anyway.
const desktop = ["DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"];
const nodeEnv = Object.fromEntries(Object.entries(process.env).filter(([k]) => !desktop.includes(k)));

function run(argv, env, cwd = work) {
  return new Promise((resolve) => {
    const child = spawn(argv[0], argv.slice(1), { cwd, env: { ...nodeEnv, ...env, PATH }, timeout: 240_000 });
    let output = "";
    child.stdout.on("data", (d) => (output += d));
    child.stderr.on("data", (d) => (output += d));
    child.on("error", (e) => resolve({ status: -1, output: String(e) }));
    child.on("close", (status, signal) => resolve({ status: signal ? 128 : status, output }));
  });
}

function expectExit(result, what, status = 0) {
  expect(result.status === status, `${what} exits ${status} (got ${result.status})`);
  if (result.status !== status) console.log(result.output.trimEnd().replace(/^/gm, "     | "));
}

const partFiles = () =>
  readdirSync(films)
    .filter((n) => /^part-\d+\.webm$/.test(n))
    .sort();

function expectWholeFilm(film) {
  if (!existsSync(film)) return expect(false, `the joined film ${film} exists`);
  const probe = JSON.parse(
    execFileSync("ffprobe", [
      "-v",
      "error",
      "-count_frames",
      "-select_streams",
      "v:0",
      "-show_entries",
      "stream=nb_read_frames,r_frame_rate,width,height",
      "-of",
      "json",
      film,
    ]),
  ).streams[0];
  expect(
    Number(probe.nb_read_frames) === FRAMES,
    `the joined film has all ${FRAMES} frames (has ${probe.nb_read_frames})`,
  );
  expect(probe.r_frame_rate === "30/1", `the joined film runs at 30/1 (${probe.r_frame_rate})`);
  expect(
    probe.width === 160 && probe.height === 100,
    `the joined film is 160x100 (${probe.width}x${probe.height})`,
  );
}

// Kubernetes' $(VAR) references in command and args: expanded from the container's environment,
// $$ stands for $, an unknown name stays as written.
const expand = (word, env) =>
  word.replace(/\$\$|\$\(([A-Za-z_][A-Za-z0-9_]*)\)/g, (all, name) =>
    all === "$$" ? "$" : name in env ? env[name] : all,
  );

// One container of a Job run here as a process: the container's environment (the completion index
// from its annotation), volume mounts mapped to folders here, and the image's entry point
// (squelm) when the container names no command.
function containerProcess(job, index, mounts) {
  const container = job.spec.template.spec.containers[0];
  const env = {};
  if (index !== undefined) env.JOB_COMPLETION_INDEX = String(index);
  for (const variable of container.env ?? []) {
    const field = variable.valueFrom?.fieldRef?.fieldPath;
    if (variable.value !== undefined) env[variable.name] = expand(variable.value, env);
    else if (field === "metadata.annotations['batch.kubernetes.io/job-completion-index']")
      env[variable.name] = String(index);
  }
  const claims = new Map(
    job.spec.template.spec.volumes.map((v) => [v.name, v.persistentVolumeClaim?.claimName]),
  );
  const words = [...(container.command ?? ["squelm"]), ...(container.args ?? [])].map((word) => {
    let mapped = expand(word, env);
    for (const mount of container.volumeMounts ?? []) {
      mapped = mapped.replaceAll(mount.mountPath, mounts.get(claims.get(mount.name)));
    }
    return mapped;
  });
  return { words, env };
}

// The tiny film in the Indexed Job: its size, scale, length and rate, and N.
function shrinkFilm(job) {
  const args = job.spec.template.spec.containers[0].args;
  for (const [option, value] of Object.entries(FILM)) {
    const at = args.indexOf(option);
    expect(at >= 0, `the render Job sets ${option}`);
    if (at >= 0) args[at + 1] = value;
  }
  const part = args.indexOf("--part");
  args[part + 1] = args[part + 1].replace(/\/\d+$/, `/${PARTS}`);
  job.spec.completions = PARTS;
}

async function kubernetes() {
  const require = createRequire(join(source, "deploy/kubernetes/validate/package.json"));
  const YAML = require("yaml");
  const dir = join(source, "deploy/kubernetes");
  const docs = readdirSync(dir)
    .filter((n) => n.endsWith(".yaml"))
    .flatMap((n) => YAML.parseAllDocuments(readFileSync(join(dir, n), "utf8")).map((d) => d.toJS()))
    .filter(Boolean);
  const render = docs.find((d) => d.kind === "Job" && d.spec.completionMode === "Indexed");
  const joinJob = docs.find((d) => d.kind === "Job" && JSON.stringify(d).includes("--join"));
  expect(render && joinJob, "the manifests hold an Indexed Job and a join Job");
  if (!render || !joinJob) return;
  const claims = docs.filter((d) => d.kind === "PersistentVolumeClaim");
  const mounts = new Map(claims.map((c) => [c.metadata.name, films]));
  shrinkFilm(render);

  const indices = [...Array(render.spec.completions).keys()];
  const results = await Promise.all(
    indices.map((k) => containerProcess(render, k, mounts)).map(({ words, env }) => run(words, env)),
  );
  results.forEach((r, k) => expectExit(r, `render index ${k}`));
  expect(partFiles().length === PARTS, `one file a part (${partFiles().join(" ")})`);

  // A retried pod finds its part complete and leaves every file as it was.
  const before = partFiles().map((n) => statSync(join(films, n)).mtimeMs);
  const retry = containerProcess(render, 1, mounts);
  expectExit(await run(retry.words, retry.env), "a retry of index 1");
  const after = partFiles().map((n) => statSync(join(films, n)).mtimeMs);
  expect(JSON.stringify(before) === JSON.stringify(after), "the retry renders nothing again");

  const joining = containerProcess(joinJob, undefined, mounts);
  expectExit(await run(joining.words, joining.env), `the join Job (${joining.words.join(" ")})`);
  expectWholeFilm(join(films, "film.webm"));
}

async function slurm() {
  const state = join(work, "slurm");
  mkdirSync(state);
  symlinkSync(join(source, "tests/deploy/sbatch"), join(bin, "sbatch"));
  const options = [...Object.entries(FILM).flat(), "--orbit"];
  const submit = await run([join(source, "deploy/slurm/submit.sh"), String(PARTS), films, ...options], {
    SBATCH_STANDIN_STATE: state,
  });
  expectExit(submit, "submit.sh");
  const jobs = readdirSync(state).filter((n) => n.endsWith(".status"));
  expect(jobs.length === 2, `two jobs submitted, the array and the join (${jobs.length})`);
  for (const log of jobs) {
    const status = readFileSync(join(state, log), "utf8").trim();
    const id = log.replace(".status", "");
    expect(status === "0", `job ${id} succeeded (${status})`);
    if (status !== "0") {
      for (const out of readdirSync(state).filter((n) => n.startsWith(id) && n.endsWith(".log"))) {
        console.log(readFileSync(join(state, out), "utf8").trimEnd().replace(/^/gm, `     | ${out}: `));
      }
    }
  }
  expect(partFiles().length === PARTS, `one file a part (${partFiles().join(" ")})`);
  expectWholeFilm(join(films, "film.webm"));

  // An array that does not start at 0 would number the parts wrongly: refused before rendering.
  const odd = await run([join(source, "deploy/slurm/render.sbatch"), join(work, "odd"), ...options], {
    SLURM_ARRAY_TASK_ID: "1",
    SLURM_ARRAY_TASK_COUNT: "2",
    SLURM_ARRAY_TASK_MIN: "1",
    SLURM_ARRAY_TASK_MAX: "2",
  });
  expectExit(odd, "a task of an array 1-2", 2);
  expect(!existsSync(join(work, "odd")), "the refused task writes nothing");
}

try {
  await (mode === "kubernetes" ? kubernetes() : slurm());
} finally {
  rmSync(work, { recursive: true, force: true });
}
if (failures > 0) {
  console.log(`${failures} check(s) failed`);
  process.exit(1);
}
