// The script-engine side of scripts/bench-rivescript.sh, one timed round:
// loads <folder>/triggers.rive, answers every line of <folder>/inputs.txt
// once (not timed), then answers the inputs over and over for about 0.5 s.
// Each answer is `reply("user", input)`: the engine normalises the message,
// finds the first sorted trigger that matches it, builds the reply and
// records the input and reply in the user's history. Prints
// "matched <n>/<inputs>" (inputs answered "ok") and "reply_per_second <rate>".
const fs = require("fs");
const path = require("path");
const RiveScript = require("rivescript");

async function main() {
  const folder = process.argv[2];
  const bot = new RiveScript({ utf8: false });
  if (!bot.stream(fs.readFileSync(path.join(folder, "triggers.rive"), "utf8"))) throw new Error("triggers rejected");
  bot.sortReplies();
  const inputs = fs.readFileSync(path.join(folder, "inputs.txt"), "utf8").split("\n").filter((line) => line.length);

  let matched = 0;
  for (const input of inputs) if ((await bot.reply("user", input)) === "ok") ++matched;

  const start = process.hrtime.bigint();
  let count = 0;
  while (Number(process.hrtime.bigint() - start) < 500e6) {
    for (const input of inputs) await bot.reply("user", input);
    count += inputs.length;
  }
  const rate = (count * 1e9) / Number(process.hrtime.bigint() - start);
  console.log(`matched ${matched}/${inputs.length}`);
  console.log(`reply_per_second ${rate.toFixed(0)}`);
}

main().catch((error) => {
  console.error(error.message);
  process.exit(1);
});
