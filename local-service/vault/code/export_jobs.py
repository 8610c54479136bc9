"""Splits large Harbor exports per month so each job stays under the old cluster's timeout."""
from datetime import date


def month_ranges(start: date, end: date):
    """Yields (first_day, first_day_of_next_month) pairs covering start..end."""
    current = date(start.year, start.month, 1)
    while current <= end:
        nxt = date(current.year + (current.month // 12), current.month % 12 + 1, 1)
        yield current, nxt
        current = nxt


def plan_exports(tenant: str, start: date, end: date):
    return [f"export {tenant} {a.isoformat()}..{b.isoformat()}" for a, b in month_ranges(start, end)]
