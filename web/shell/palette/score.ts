/**
 * Subsequence scoring of palette commands against the typed query.
 */

export interface Rankable {
  title: string;
  aliases?: readonly string[];
}

/**
 * Greedy subsequence match: each query character takes its first match after the
 * previous one. Streaks, adjacent matches and word starts earn more; shorter
 * texts win ties. -1 means no match; an empty query scores 0.
 */
export function scoreMatch(query: string, text: string): number {
  if (query === "") return 0;
  const q = query.toLowerCase();
  const t = text.toLowerCase();
  let next = 0;
  let score = 0;
  let streak = 0;
  let last = -1;
  for (let i = 0; i < t.length && next < q.length; i++) {
    if (t[i] === q[next]) {
      streak += 1;
      score += 1 + streak;
      if (last === i - 1) score += 2;
      if (i === 0 || t[i - 1] === " ") score += 4;
      last = i;
      next += 1;
    } else {
      streak = 0;
    }
  }
  if (next < q.length) return -1;
  return score - 0.01 * text.length;
}

/** Commands matching the query, best first (ties keep their order); an empty or blank query lists all. */
export function rankCommands<T extends Rankable>(query: string, commands: readonly T[]): T[] {
  if (query.trim() === "") return [...commands];
  return commands
    .map((command) => ({
      command,
      score: [command.title, ...(command.aliases ?? [])].reduce((best, text) => Math.max(best, scoreMatch(query, text)), -1),
    }))
    .filter((entry) => entry.score >= 0)
    .sort((a, b) => b.score - a.score)
    .map((entry) => entry.command);
}
