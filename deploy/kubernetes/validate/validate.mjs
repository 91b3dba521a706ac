// Checks the Kubernetes manifests offline: each document against the Kubernetes schemas
// (kubernetes-models), no field the schemas do not know (the API server refuses those), and the
// film's own rules: an Indexed Job whose `--part` takes its index and N from `completions`, a join
// Job, and the parts on a ReadWriteMany claim the files define.
// Usage: node validate.mjs [FILE.yaml...]   (default: the .yaml files of deploy/kubernetes/)
//        node validate.mjs --self-test      (breaks the manifests one way at a time, expects each caught)
import { readFileSync, readdirSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

const manifestsDir = dirname(dirname(fileURLToPath(import.meta.url)));
let parseAllDocuments;
try {
  ({ parseAllDocuments } = await import("yaml"));
  await import("kubernetes-models/batch/v1/Job");
} catch {
  console.error(
    "validate: the Kubernetes schemas are not installed here: run scripts/setup.sh (npm ci in deploy/kubernetes/validate)",
  );
  process.exit(1);
}

// Every YAML document of the files, with the file it came from; YAML errors are problems too.
export function loadDocuments(files) {
  const docs = [];
  const problems = [];
  for (const file of files) {
    for (const parsed of parseAllDocuments(readFileSync(file, "utf8"))) {
      if (parsed.errors.length > 0) {
        problems.push(`${file}: ${parsed.errors[0].message}`);
        continue;
      }
      const doc = parsed.toJS();
      if (doc !== null) docs.push({ file, doc });
    }
  }
  return { docs, problems };
}

async function modelClass(apiVersion, kind) {
  try {
    const module = await import(`kubernetes-models/${apiVersion}/${kind}`);
    return module[kind];
  } catch {
    return undefined;
  }
}

// The properties of the interface a model's declaration file describes, each with the declaration
// file of its type when that type is another model (arrays of models included); null for a type
// without properties (quantities, times, int-or-string).
const shapes = new Map();
function shapeOf(dtsUrl) {
  if (shapes.has(dtsUrl)) return shapes.get(dtsUrl);
  const text = readFileSync(new URL(dtsUrl), "utf8").replace(/\/\*[\s\S]*?\*\//g, "");
  const imports = new Map();
  for (const m of text.matchAll(/import \{ (\w+) \} from "([^"]+)";/g)) {
    const target = m[2].startsWith(".") ? new URL(m[2], dtsUrl).href : import.meta.resolve(m[2]);
    imports.set(m[1], target.replace(/\.js$/, ".d.ts"));
  }
  const start = text.search(/export interface I\w+[^{]*\{/);
  let shape = null;
  if (start >= 0) {
    shape = new Map();
    let depth = 0;
    for (const line of text.slice(start).split("\n")) {
      const field = depth === 1 && line.match(/^\s*"([^"]+)"\??: (.*?);?$/);
      if (field) {
        const type = field[2].match(/^(?:Array<)?(\w+)>?$/);
        shape.set(field[1], type ? (imports.get(type[1]) ?? null) : null);
      }
      depth += (line.match(/\{/g) ?? []).length - (line.match(/\}/g) ?? []).length;
      if (depth === 0 && line.includes("}")) break;
    }
  }
  shapes.set(dtsUrl, shape);
  return shape;
}

function unknownFields(value, dtsUrl, path, out) {
  const shape = dtsUrl ? shapeOf(dtsUrl) : null;
  if (shape === null || value === null || typeof value !== "object") return;
  if (Array.isArray(value)) {
    value.forEach((item, i) => unknownFields(item, dtsUrl, `${path}[${i}]`, out));
    return;
  }
  for (const [key, inner] of Object.entries(value)) {
    if (!shape.has(key)) out.push(`unknown field ${path}.${key}`);
    else unknownFields(inner, shape.get(key), `${path}.${key}`, out);
  }
}

const containersOf = (doc) => doc.spec?.template?.spec?.containers ?? [];
const wordsOf = (doc) => containersOf(doc).flatMap((c) => [...(c.command ?? []), ...(c.args ?? [])]);

// Whether a path in a container's command lies on a claim: anything else is lost with the pod.
function onClaim(doc, path) {
  const volumes = doc.spec?.template?.spec?.volumes ?? [];
  return containersOf(doc).some((c) =>
    (c.volumeMounts ?? []).some(
      (m) =>
        path?.startsWith(`${m.mountPath.replace(/\/$/, "")}/`) &&
        volumes.some((v) => v.name === m.name && v.persistentVolumeClaim),
    ),
  );
}
const claimsOf = (doc) =>
  (doc.spec?.template?.spec?.volumes ?? []).map((v) => v.persistentVolumeClaim?.claimName).filter(Boolean);

// The rules that make the Jobs render and join one film.
function filmProblems(docs) {
  const problems = [];
  const jobs = docs.filter(({ doc }) => doc.kind === "Job");
  const indexed = jobs.filter(({ doc }) => doc.spec?.completionMode === "Indexed");
  if (indexed.length === 0) problems.push("no Indexed Job: nothing renders the parts");
  for (const { file, doc } of indexed) {
    const words = wordsOf(doc);
    const part = words[words.indexOf("--part") + 1];
    const match = words.includes("--part") && /^\$\(JOB_COMPLETION_INDEX\)\/(\d+)$/.exec(part);
    if (!match) problems.push(`${file}: the Indexed Job needs --part $(JOB_COMPLETION_INDEX)/N, not ${part}`);
    else if (Number(match[1]) !== doc.spec.completions)
      problems.push(
        `${file}: --part splits into ${match[1]} parts but completions is ${doc.spec.completions}`,
      );
    const film = words.includes("--record") && words[words.indexOf("--record") + 1];
    if (!film) problems.push(`${file}: the Indexed Job records no film (--record)`);
    else if (!onClaim(doc, film)) problems.push(`${file}: the part ${film} is not on a mounted claim`);
  }
  const joins = jobs.filter(({ doc }) => wordsOf(doc).some((w) => w.includes("--join")));
  if (joins.length === 0) problems.push("no Job runs squelm --join");
  for (const { file, doc } of joins) {
    // The join's words may be one shell line: OUT is the word after --join.
    const line = wordsOf(doc).join(" ").split(/\s+/);
    const out = line[line.indexOf("--join") + 1];
    if (!onClaim(doc, out)) problems.push(`${file}: the joined film ${out} is not on a mounted claim`);
  }
  const shared = new Map(
    docs
      .filter(({ doc }) => doc.kind === "PersistentVolumeClaim")
      .map(({ doc }) => [doc.metadata?.name, doc.spec?.accessModes ?? []]),
  );
  for (const { file, doc } of [...indexed, ...joins]) {
    for (const claim of claimsOf(doc)) {
      if (!shared.has(claim)) problems.push(`${file}: claim ${claim} is not defined in these files`);
      else if (!shared.get(claim).includes("ReadWriteMany"))
        problems.push(`${file}: claim ${claim} must be ReadWriteMany, parts are written from many nodes`);
    }
    if (claimsOf(doc).length === 0) problems.push(`${file}: ${doc.metadata?.name} mounts no shared claim`);
  }
  return problems;
}

export async function check(docs) {
  const problems = [];
  for (const { file, doc } of docs) {
    const name = `${file}: ${doc.kind}/${doc.metadata?.name}`;
    const Model = await modelClass(doc.apiVersion, doc.kind);
    if (!Model) {
      problems.push(`${name}: no schema for apiVersion ${doc.apiVersion}, kind ${doc.kind}`);
      continue;
    }
    try {
      new Model(doc).validate();
    } catch (error) {
      problems.push(`${name}: ${error.message}`);
    }
    const unknown = [];
    const dts = import.meta
      .resolve(`kubernetes-models/${doc.apiVersion}/${doc.kind}`)
      .replace(/\.js$/, ".d.ts");
    unknownFields(doc, dts, "", unknown);
    problems.push(...unknown.map((u) => `${name}: ${u}`));
  }
  return problems.concat(filmProblems(docs));
}

// Each fault the check must catch, made on a copy of the real manifests: what, how, what it says.
const setArg = (doc, option, value) => {
  const args = containersOf(doc)[0].args;
  args[args.indexOf(option) + 1] = value;
};
const FAULTS = [
  [
    "a misspelled Job field",
    (d) => ((d.render.spec.backofLimitPerIndex = 2), delete d.render.spec.backoffLimitPerIndex),
    "unknown field .spec.backofLimitPerIndex",
  ],
  [
    "a misspelled container field",
    (d) => (containersOf(d.render)[0].arg = []),
    "unknown field .spec.template.spec.containers[0].arg",
  ],
  ["completions as a string", (d) => (d.render.spec.completions = "4"), "completions must be integer"],
  [
    "a bad restart policy",
    (d) => (d.join.spec.template.spec.restartPolicy = "Sometimes"),
    "restartPolicy must be equal to one of",
  ],
  ["no Indexed Job", (d) => delete d.render.spec.completionMode, "no Indexed Job"],
  ["N unlike completions", (d) => (d.render.spec.completions += 1), "parts but completions is"],
  ["a fixed part", (d) => setArg(d.render, "--part", "0/4"), "needs --part $(JOB_COMPLETION_INDEX)/N"],
  [
    "a part inside the pod",
    (d) => setArg(d.render, "--record", "/tmp/part.webm"),
    "the part /tmp/part.webm is not on a mounted claim",
  ],
  [
    "a join beside the mount",
    (d) => (containersOf(d.join)[0].volumeMounts[0].mountPath = "/data"),
    "the joined film /films/film.webm is not on a mounted claim",
  ],
  ["no join", (d) => (containersOf(d.join)[0].args = ["true"]), "no Job runs squelm --join"],
  [
    "a claim one node can mount",
    (d) => (d.claim.spec.accessModes = ["ReadWriteOnce"]),
    "must be ReadWriteMany",
  ],
  [
    "a claim nobody defined",
    (d) => (d.join.spec.template.spec.volumes[0].persistentVolumeClaim.claimName = "other"),
    "claim other is not defined",
  ],
];

async function selfTest(docs) {
  let failed = 0;
  for (const [what, breakIt, expected] of FAULTS) {
    const copy = structuredClone(docs);
    const find = (pred) => copy.find(({ doc }) => pred(doc)).doc;
    const named = {
      render: find((d) => d.spec?.completionMode === "Indexed"),
      join: find((d) => d.kind === "Job" && d.spec?.completionMode !== "Indexed"),
      claim: find((d) => d.kind === "PersistentVolumeClaim"),
    };
    breakIt(named);
    const problems = await check(copy);
    if (problems.some((p) => p.includes(expected))) continue;
    failed++;
    console.error(`not caught: ${what} (expected "${expected}", got: ${problems.join(" | ") || "nothing"})`);
  }
  console.log(`[validate] self-test: ${FAULTS.length - failed} of ${FAULTS.length} faults caught`);
  return failed === 0;
}

const args = process.argv.slice(2);
const files = args.filter((a) => a !== "--self-test");
if (files.length === 0) {
  for (const name of readdirSync(manifestsDir).sort()) {
    if (name.endsWith(".yaml")) files.push(join(manifestsDir, name));
  }
}
const { docs, problems: syntax } = loadDocuments(files);
if (args.includes("--self-test")) {
  process.exit(syntax.length === 0 && (await selfTest(docs)) ? 0 : 1);
}
const problems = syntax.concat(await check(docs));
for (const p of problems) console.error(p);
if (problems.length > 0) process.exit(1);
console.log(`[validate] ${docs.length} documents in ${files.length} files match the Kubernetes schemas`);
